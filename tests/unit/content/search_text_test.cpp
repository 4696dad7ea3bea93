/*
 * Pins down how search text is normalized and split. fold_search_text lowers case, drops accents,
 * expands sharp s and ligatures, and replaces a bad byte with U+FFFD. search_words splits folded
 * text into words, and a word joined by a hyphen or apostrophe keeps its pieces as parts.
 * canonical_combo and combos_in_text reduce every spelling of a key combination to one form, with
 * the modifiers in a fixed order.
 */
#include "content/search_text.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_files.hpp"

namespace marlguide::content {
namespace {

using ::testing::ElementsAre;

// in_each_locale repeats the checks under each locale, so folding that followed the process
// locale, such as Turkish casing of I, would show up as a mismatch.
TEST(FoldSearchText, CaseAccentsSharpSAndCompatibilityFormsInEveryLocale) {
  const struct {
    const char* text;
    const char* folded;
  } cases[] = {
      {"WiFi", "wifi"},
      {"Caf\u00E9 \u00C9T\u00C9", "cafe ete"},
      {"Lautst\u00E4rke", "lautstarke"},
      {"Schlie\u00DFen STRASSE Stra\u00DFe", "schliessen strasse strasse"},
      {"\u1E9E", "ss"},      // capital sharp s
      {"\uFB01le", "file"},  // the fi ligature
      {"I \u0130", "i i"},   // no dotless i under Turkish rules
      {"\u00F1and\u00FA", "nandu"},
      {"bad \xFF byte", "bad \uFFFD byte"},
  };
  testing::in_each_locale([&] {
    for (const auto& c : cases) EXPECT_EQ(fold_search_text(c.text), c.folded) << c.text;
  });
}

TEST(SearchWords, HyphensAndApostrophesJoinWordsThatKeepTheirParts) {
  // Renders each word as its joined text followed by its parts after '|', so "wifi|wi|fi" is the
  // word wifi carrying the parts wi and fi.
  const auto words = [](std::string_view text) {
    std::vector<std::string> out;
    for (const auto& w : search_words(fold_search_text(text))) {
      std::string shown = w.text;
      for (const auto& p : w.parts) shown += "|" + p;
      out.push_back(shown);
    }
    return out;
  };
  // The apostrophe joins "won't" into "wont" with parts "won" and "t", but a possessive 's is
  // dropped, as the next checks show.
  EXPECT_THAT(words("Wi-Fi won't connect"), ElementsAre("wifi|wi|fi", "wont|won|t", "connect"));
  EXPECT_THAT(words("wi fi"), ElementsAre("wi", "fi"));
  EXPECT_THAT(words("yesterday's system"), ElementsAre("yesterday", "system"));
  // Dots, tildes and slashes only separate words, and text of punctuation alone gives no words.
  EXPECT_THAT(words("hyprland.lua ~/.config/hypr"),
              ElementsAre("hyprland", "lua", "config", "hypr"));
  // A hyphen at a word's edge or between spaces joins nothing.
  EXPECT_THAT(words("- mos- -update a - b"), ElementsAre("mos", "update", "a", "b"));
  EXPECT_THAT(words("?!.,"), ElementsAre());
  // indexable_word_list folds on its own and leaves out markdown emphasis markers, listing each
  // joined word before its parts.
  EXPECT_THAT(indexable_word_list("Wi-Fi and **network**"),
              ElementsAre("wifi", "wi", "fi", "and", "network"));
}

// Aliases such as Win, mod4, Strg and Umschalt map to one name and enter maps to return. Text with
// no modifier, a lone modifier, or more than one non-modifier key gives nullopt.
TEST(Combos, EverySpellingOfACombinationIsOne) {
  const struct {
    const char* text;
    std::optional<std::string> combo;
  } cases[] = {
      {"super + q", "super+q"},
      {"SUPER+Q", "super+q"},
      {"super q", "super+q"},
      {"Win+Q", "super+q"},
      {"mod4 q", "super+q"},
      {"SHIFT + super + n", "super+shift+n"},
      {"super + shift + return", "super+shift+return"},
      {"super+enter", "super+return"},
      {"ctrl alt del", "ctrl+alt+delete"},
      {"Strg + Umschalt + Esc", "ctrl+shift+escape"},
      {"super-q", "super+q"},
      {"print", std::nullopt},  // no modifier: a word like any other
      {"super", std::nullopt},
      {"super + q + w", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(canonical_combo(c.text), c.combo) << c.text;
}

// Different spellings of one combination in a question give a single entry, and separate
// combinations come out in the order they appear.
TEST(Combos, FoundInsideQuestions) {
  EXPECT_THAT(combos_in_text("what does super q do?"), ElementsAre("super+q"));
  EXPECT_THAT(combos_in_text("is SUPER + Q the same as win+q"), ElementsAre("super+q"));
  EXPECT_THAT(combos_in_text("ctrl+c then ctrl+v"), ElementsAre("ctrl+c", "ctrl+v"));
  EXPECT_THAT(combos_in_text("how do I take a screenshot"), ElementsAre());
  EXPECT_THAT(combos_in_text("super"), ElementsAre());
}

}  // namespace
}  // namespace marlguide::content
