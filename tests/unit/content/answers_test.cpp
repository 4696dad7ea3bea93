// The ranked search over the shipped content, as a new user asks it: questions in their own
// words, and the answer expected among the first three rows.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/guides.hpp"
#include "content/keybinds.hpp"
#include "content/ranked_search.hpp"
#include "content/search_vocabulary.hpp"
#include "content/symptoms.hpp"
#include "test_files.hpp"

namespace marlguide::content {
namespace {

namespace fs = std::filesystem;

// MARLGUIDE_SOURCE_ROOT points at the source tree; without it the paths are taken from the working
// directory.
fs::path source_root() {
  const char* root = std::getenv("MARLGUIDE_SOURCE_ROOT");
  return root ? fs::path(root) : fs::path(".");
}

// The shipped content and the example bindings, read in one language, with its index.
struct Shipped {
  // The directory passed to build_answer_library as its cache path; declared first, so it exists
  // before the constructor body runs and outlives library.
  testing::TempDir cache;
  std::vector<Guide> guides;
  AnswerLibrary library;

  // An empty list reads the default language; the same list goes to the guide, symptom and
  // vocabulary loaders and to build_answer_library.
  explicit Shipped(std::vector<std::string> languages) {
    const fs::path content = source_root() / "content";
    // The second path points nowhere, so only the shipped content folder can supply guides.
    guides = load_guides(content, "/nonexistent", languages);
    // The example bindings give key rows such as kTerminal and kCloseWindow below.
    const auto binds = load_keybinds(source_root() / "data/examples/binds.json");
    const std::array<fs::path, 1> symptom_dirs{content / "troubleshooting/_symptoms"};
    library = build_answer_library(guides, binds, load_symptoms(symptom_dirs, languages),
                                   load_search_vocabulary(content, "/nonexistent", languages),
                                   languages, cache.path());
  }

  // The titles of the rows Ask shows: those that contain the text, then the ranked ones.
  std::vector<std::string> rows(std::string_view query, std::size_t limit = 40) const {
    // Rows that contain the text come first, from the first exact_items items, up to limit; the
    // ranked index then fills what remains, given the exact positions already shown. With limit 3
    // and one exact match, the ranker is asked for 2 rows.
    const std::span<const SearchItem> items(library.items);
    const auto exact = matching_items(items.first(library.exact_items), query, limit);
    std::vector<std::string> out;
    for (const auto p : exact) out.push_back(items[p].row_text);
    // ranked may be empty, and then only rows containing the text appear.
    if (library.ranked && exact.size() < limit)
      for (const auto& hit : library.ranked->answer(query, exact, limit - exact.size()).ranked)
        out.push_back(items[hit.position].row_text);
    return out;
  }
};

// Built once for all the cases of a language.
const Shipped& english() {
  // A function-local static is built on the first call only, so the costly load happens once and
  // every English case shares it.
  static const Shipped shipped({});
  return shipped;
}

const Shipped& german() {
  static const Shipped shipped({"de"});
  return shipped;
}

struct Question {
  const char* query;
  std::vector<std::string> answers;  // any of them among the first three rows
};

// Passes when any of the first three rows equals any accepted answer exactly, so titles must match
// character for character, including the dash in key rows.
void expect_answered(const Shipped& shipped, const Question& q) {
  auto rows = shipped.rows(q.query, 3);
  const bool found = std::ranges::any_of(rows, [&](const std::string& row) {
    return std::ranges::find(q.answers, row) != q.answers.end();
  });
  EXPECT_TRUE(found) << '"' << q.query << "\" gave " << ::testing::PrintToString(rows);
}

// Key rows read the keys, an em dash, then the binding's label.
const std::string kTerminal = "super + return \u2014 Open a terminal";
const std::string kCloseWindow = "super + q \u2014 Close the focused window";

// Covers plain wording, misspellings, keys written in other ways and one question per topic;
// several answers are accepted where a guide and a key row, or two guides, fit.
TEST(Questions, EnglishQuestionsFindTheirAnswerAmongTheFirstThree) {
  const Question questions[] = {
      {"how can I see my keyboard shortcuts", {"The keys you'll use every day"}},
      {"my wifi keeps disconnecting", {"Wi-Fi won't connect"}},
      {"take a picture of the screen", {"Taking screenshots"}},
      {"no audio from the speakers", {"No sound", "Fix sound"}},
      {"change desktop picture", {"Wallpaper and colours"}},
      {"kill a frozen window", {"An app stopped responding"}},
      {"open files", {"super + e \u2014 Open the file manager"}},
      {"super+enter", {kTerminal}},
      {"updte", {"Updates and snapshots"}},
      {"monitors", {"Setting up monitors"}},
      {"go back to yesterday's system", {"Updates and snapshots"}},
      {"see copied text again", {"Copy and paste", "super + v \u2014 Clipboard history"}},
      {"jot something down", {"Notes, reminders and tasks"}},
      {"super shift n", {"super + shift + n \u2014 Wi-Fi and network profiles"}},
      {"hyprland config", {"Where your settings live"}},
      // And some more, the way people type them.
      {"what does super q do", {kCloseWindow}},
      {"clipbaord", {"Copy and paste", "super + v \u2014 Clipboard history"}},
      {"screnshot", {"Taking screenshots"}},
      {"bluetoth headphones", {"Bluetooth headphones, mice and keyboards", "No sound"}},
      {"start menu", {"Finding and opening apps", "super + space \u2014 Open the app launcher"}},
      {"internet not working", {"Wi-Fi won't connect", "Reconnect Wi-Fi"}},
      {"app not responding", {"An app stopped responding"}},
      {"how do I lock the screen", {"super + l \u2014 Lock the screen"}},
      {"change wallpaper", {"Wallpaper and colours", "super + w \u2014 Choose a wallpaper"}},
      {"print screen", {"Taking screenshots"}},
      {"backup", {"Updates and snapshots", "Create backup"}},
      {"open a console", {kTerminal}},
      {"second screen", {"Setting up monitors"}},
      {"upgrade the system", {"Updates and snapshots", "mos-update", "Update everything"}},
      {"win+q", {kCloseWindow}},
      {"mod4 q", {kCloseWindow}},
      {"SUPER + Q", {kCloseWindow}},
      {"full screen", {"super + f \u2014 Full screen on or off"}},
      {"workspace", {"Windows and workspaces"}},
      {"sound is broken", {"No sound", "Fix sound"}},
      {"wi fi", {"Wi-Fi won't connect", "Wi-Fi and network profiles"}},
      // One question for each topic the library answers beyond the first steps.
      {"change keyboard layout", {"Keyboard layouts"}},
      {"switch between english and german keyboard", {"Keyboard layouts"}},
      {"how to type umlauts", {"Typing accents and umlauts"}},
      {"insert an emoji", {"Emoji and special characters"}},
      {"connect bluetooth headphones",
       {"Bluetooth headphones, mice and keyboards", "A Bluetooth device won't connect"}},
      {"bluetooth mouse won't pair", {"A Bluetooth device won't connect"}},
      {"install an app", {"Installing and removing apps"}},
      {"uninstall a program", {"Installing and removing apps"}},
      {"add a printer", {"Printers and scanners"}},
      {"scan a document", {"Printers and scanners"}},
      {"record my screen", {"Recording the screen"}},
      {"share my screen in a zoom call",
       {"Sharing your screen", "The screen share shows black or nothing"}},
      {"screen share is black", {"The screen share shows black or nothing", "Sharing your screen"}},
      {"apps look blurry", {"Blurry, tiny or huge apps"}},
      {"text is too small", {"Blurry, tiny or huge apps"}},
      {"bigger mouse cursor", {"Mouse pointer theme and size"}},
      {"night mode blue light", {"Night light: warmer colours in the evening"}},
      {"how do I shut down", {"Shutting down, restarting and logging out"}},
      {"log out", {"Shutting down, restarting and logging out"}},
      {"screen turns off too soon", {"Lock screen and idle"}},
      {"battery drains fast", {"Making the battery last"}},
      {"start a program automatically at login", {"Autostart and environment variables"}},
      {"turn off notifications", {"Notifications and do not disturb"}},
      {"nvidia driver", {"NVIDIA graphics cards"}},
      {"reverse scrolling direction", {"Touchpad and mouse"}},
      {"tap to click", {"Touchpad and mouse"}},
      {"eject usb stick", {"USB sticks and external drives"}},
      {"set firefox as default browser", {"Choosing default apps"}},
      {"install steam", {"Playing games"}},
      {"game opens on wrong monitor", {"Playing games"}},
      {"disk is full", {"Freeing disk space"}},
      {"change time zone", {"Date, time and time zone"}},
      {"the bar at the top disappeared", {"The panel at the top of the screen"}},
      {"super key doesn't work", {"The Super key does nothing"}},
      {"dark mode", {"Dark mode for apps"}},
      {"screen reader for blind users", {"Keyboard only, and the Orca screen reader"}},
      {"second monitor not detected",
       {"A second monitor stays black or has the wrong resolution",
        "A second monitor stays black or looks wrong"}},
  };
  for (const auto& q : questions) expect_answered(english(), q);
}

// Runs against the German library, where key rows and some guide titles stay in English, so those
// titles are accepted as they are.
TEST(Questions, GermanQuestionsFindTheirAnswerAmongTheFirstThree) {
  const Question questions[] = {
      {"Lautstärke", {"No sound"}},
      {"Anwendung starten",
       {"Apps finden und öffnen", "super + space \u2014 Open the app launcher", "marllaunch"}},
      {"wlan passwort", {"Wi-Fi and network profiles", "Wi-Fi won't connect"}},
      {"Fenster schließen", {kCloseWindow}},
      {"Tastatur Kürzel", {"Die Tasten für jeden Tag"}},
      {"Bildschirmfoto", {"Bildschirmfotos aufnehmen"}},
      {"Bildschirme", {"Bildschirme einrichten"}},
      {"Zwischenablage", {"Kopieren und Einfügen", "super + v \u2014 Clipboard history"}},
      {"mein wlan geht nicht", {"Wi-Fi won't connect"}},
      {"kein ton", {"No sound"}},
      {"hintergrundbild ändern",
       {"Hintergrundbild und Farben", "super + w \u2014 Choose a wallpaper"}},
      {"programm hängt", {"Eine App reagiert nicht mehr"}},
      {"Sicherung", {"Updates und Schnappschüsse", "Create backup"}},
      {"aktualisieren", {"Updates und Schnappschüsse", "mos-update", "Update everything"}},
      // Key bindings keep their own labels; the guides that show the key answer too.
      {"Terminal öffnen", {kTerminal, "Willkommen bei MOS", "Die Tasten für jeden Tag"}},
      {"Willkommen", {"Willkommen bei MOS"}},
      // One question for each topic the library answers beyond the first steps.
      {"Tastaturlayout ändern", {"Tastaturbelegungen"}},
      {"Umlaute tippen", {"Akzente und Umlaute tippen"}},
      {"Bluetooth Kopfhörer verbinden",
       {"Bluetooth-Kopfhörer, -Mäuse und -Tastaturen", "Ein Bluetooth-Gerät verbindet sich nicht"}},
      {"Programm installieren", {"Apps installieren und entfernen"}},
      {"Drucker einrichten", {"Drucker und Scanner"}},
      {"Bildschirm aufnehmen", {"Den Bildschirm aufnehmen"}},
      {"Bildschirm teilen",
       {"Den Bildschirm teilen", "Die Bildschirmfreigabe zeigt nur Schwarz oder gar nichts"}},
      {"Schrift zu klein", {"Unscharfe, winzige oder riesige Apps"}},
      {"Mauszeiger größer", {"Design und Größe des Mauszeigers"}},
      {"Blaulichtfilter", {"Nachtlicht: wärmere Farben am Abend"}},
      {"Computer ausschalten", {"Herunterfahren, Neustarten und Abmelden"}},
      {"Akku hält nicht lange", {"Den Akku länger nutzen"}},
      {"Autostart", {"Autostart und Umgebungsvariablen"}},
      {"Benachrichtigungen ausschalten", {"Benachrichtigungen und „Nicht stören“"}},
      {"Grafikkartentreiber nvidia", {"NVIDIA-Grafikkarten"}},
      {"Touchpad Scrollrichtung", {"Touchpad und Maus"}},
      {"USB-Stick auswerfen", {"USB-Sticks und externe Festplatten"}},
      {"Standardbrowser festlegen", {"Standard-Apps wählen"}},
      {"Steam installieren", {"Spiele spielen"}},
      {"Festplatte voll", {"Speicherplatz freigeben"}},
      {"Zeitzone ändern", {"Datum, Uhrzeit und Zeitzone"}},
      {"Leiste verschwunden", {"Die Leiste oben am Bildschirm"}},
      {"Windows-Taste geht nicht", {"Die Super-Taste tut nichts"}},
      {"dunkles Design", {"Dunkler Modus für Apps"}},
      {"Bildschirmleser", {"Nur mit der Tastatur, und der Bildschirmleser Orca"}},
      {"Emoji einfügen", {"Emoji und Sonderzeichen"}},
      {"zweiter Monitor schwarz",
       {"Ein zweiter Monitor bleibt schwarz oder hat die falsche Auflösung",
        "Ein zweiter Bildschirm bleibt schwarz oder sieht falsch aus"}},
      {"Bildschirm sperren", {"Bildschirmsperre und Leerlauf"}},
  };
  for (const auto& q : questions) expect_answered(german(), q);
}

// Only the top row is checked: each query must give at least one row, and the named unrelated
// title must not be first.
TEST(Questions, UnrelatedItemsDoNotComeFirst) {
  const struct {
    const char* query;
    const char* not_first;
  } cases[] = {
      {"wifi", "No sound"},
      {"sound", "Wi-Fi won't connect"},
      {"what does super q do", "Welcome to MOS"},
      {"screenshot", "Notes, reminders and tasks"},
      {"close window", "Wallpaper and colours"},
  };
  for (const auto& c : cases) {
    const auto rows = english().rows(c.query, 1);
    // ASSERT ends the test here, since front() on an empty list would be undefined.
    ASSERT_FALSE(rows.empty()) << c.query;
    EXPECT_NE(rows.front(), c.not_first) << c.query;
  }
  // Words nothing is about give no rows at all, rather than something.
  EXPECT_THAT(english().rows("xylophone quasar"), ::testing::IsEmpty());
  EXPECT_THAT(english().rows("zzzz"), ::testing::IsEmpty());
}

}  // namespace
}  // namespace marlguide::content
