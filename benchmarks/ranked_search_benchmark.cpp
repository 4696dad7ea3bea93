// What the Ask page's ranked search costs over a large library: 1,000 generated guides of about
// 2 KB of text each and 10,000 generated bindings. One keystroke (the substring pass, then the
// ranked answer, as the page does it, without drawing the rows) over realistic questions typed
// a character at a time; building the index from nothing and opening the kept one; and the
// resident memory before and after the library is built. Prints medians and 99th percentiles;
// asserts nothing.
//
//   build/benchmarks/bench-ranked-search [CONTENT_DIR]
//
// CONTENT_DIR (default: content) gives the synonyms and questionnaires, as installed content
// would. `make bench` runs it after the Ask filtering benchmark.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <format>
#include <fstream>
#include <print>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "content/guides.hpp"
#include "content/keybinds.hpp"
#include "content/ranked_search.hpp"
#include "content/search.hpp"
#include "content/search_vocabulary.hpp"
#include "content/symptoms.hpp"
#include "ui/ask_view.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace marlguide;

namespace {

constexpr int kGuides = 1'000;
constexpr int kBinds = 10'000;
// guide_text keeps adding sections until the text reaches this many bytes, so each guide ends
// somewhat over it, by up to one section.
constexpr std::size_t kGuideBytes = 2'000;
constexpr int kRounds = 5;  // each query typed this often, after one round not counted
// Each build count runs both the guides-only build and the full build; the kept index is opened
// kOpens times, only in the first build round.
constexpr int kBuilds = 3;
constexpr int kOpens = 5;

// Each question is typed a character at a time, every prefix being one keystroke: the eight
// lengths are 26, 16, 7, 9, 8, 20, 20 and 32, so one round is 138 keystrokes and the five counted
// rounds give 690 samples.
const char* const kQueries[] = {
    "how do I take a screenshot",
    "wifi not working",
    "super+q",
    "clipbaord",
    "monitors",
    "bluetooth headphones",
    "change the wallpaper",
    "move window to another workspace",
};

// A subject of the help centre, with the words its guides are written in.
struct Topic {
  const char* subject;
  const char* title;
  // Written as the three tags of every meta.toml of this topic; nouns is drawn from at random each
  // time a template says {n}.
  const char* tags[3];
  const char* app;
  const char* keys;
  const char* nouns[4];
};

// Guide i takes topic i % 20, so each of the 20 topics gets 50 guides.
const Topic kTopics[] = {
    {"screenshot",
     "Taking screenshots",
     {"screenshot", "print screen", "pictures"},
     "grim",
     "SUPER + SHIFT + S",
     {"screenshot", "area", "clipboard", "picture"}},
    {"wifi",
     "Wi-Fi and networks",
     {"wifi", "network", "internet"},
     "marlnet",
     "SUPER + SHIFT + N",
     {"wifi network", "password", "connection", "router"}},
    {"sound",
     "Sound and volume",
     {"sound", "audio", "volume"},
     "pavucontrol",
     "SUPER + M",
     {"speaker", "headphones", "volume", "microphone"}},
    {"monitor",
     "Monitors and displays",
     {"monitor", "display", "resolution"},
     "hyprctl monitors",
     "SUPER + P",
     {"monitor", "resolution", "refresh rate", "scale"}},
    {"clipboard",
     "Clipboard history",
     {"clipboard", "copy", "paste"},
     "marlpaste",
     "SUPER + V",
     {"clipboard", "copied text", "history", "entry"}},
    {"wallpaper",
     "Wallpaper and colours",
     {"wallpaper", "colours", "theme"},
     "marlwall",
     "SUPER + W",
     {"wallpaper", "colour scheme", "picture", "background"}},
    {"key binding",
     "Key bindings",
     {"keys", "shortcut", "keybind"},
     "mos-settings",
     "SUPER + F1",
     {"key binding", "shortcut", "key combination", "modifier"}},
    {"window",
     "Windows and workspaces",
     {"window", "workspace", "tiling"},
     "hyprctl clients",
     "SUPER + Q",
     {"window", "workspace", "layout", "focus"}},
    {"bluetooth",
     "Bluetooth devices",
     {"bluetooth", "pairing", "headphones"},
     "blueman-manager",
     "SUPER + SHIFT + B",
     {"bluetooth device", "pairing", "headset", "mouse"}},
    {"printer",
     "Printing",
     {"printer", "print", "paper"},
     "system-config-printer",
     "CTRL + P",
     {"printer", "print queue", "driver", "page"}},
    {"update",
     "System updates",
     {"update", "upgrade", "snapshot"},
     "mos-update",
     "SUPER + U",
     {"update", "package", "snapshot", "restart"}},
    {"file manager",
     "Files and folders",
     {"files", "folders", "file manager"},
     "thunar",
     "SUPER + E",
     {"file", "folder", "trash", "bookmark"}},
    {"keyboard layout",
     "Keyboard layouts",
     {"keyboard", "layout", "language"},
     "hyprctl switchxkblayout",
     "SUPER + ALT + K",
     {"keyboard layout", "language", "accent", "input method"}},
    {"battery",
     "Battery and power",
     {"battery", "power", "sleep"},
     "powerprofilesctl",
     "SUPER + SHIFT + P",
     {"battery", "power profile", "sleep", "brightness"}},
    {"notification",
     "Notifications",
     {"notifications", "do not disturb", "alerts"},
     "makoctl",
     "SUPER + SHIFT + D",
     {"notification", "alert", "sound", "history"}},
    {"terminal",
     "The terminal",
     {"terminal", "shell", "commands"},
     "kitty",
     "SUPER + Return",
     {"terminal", "command", "tab", "font"}},
    {"browser",
     "The web browser",
     {"browser", "firefox", "web"},
     "firefox",
     "SUPER + B",
     {"browser", "tab", "bookmark", "download"}},
    {"backup",
     "Backups",
     {"backup", "restore", "copy"},
     "deja-dup",
     "SUPER + SHIFT + K",
     {"backup", "external drive", "folder", "schedule"}},
    {"lock screen",
     "Locking the screen",
     {"lock", "password", "login"},
     "hyprlock",
     "SUPER + L",
     {"lock screen", "password", "login", "idle time"}},
    {"launcher",
     "Starting apps",
     {"apps", "launcher", "programs"},
     "marllaunch",
     "SUPER + Space",
     {"app", "launcher", "favourite", "search"}},
};

// Ten aspects times five audiences is 50 titles per topic, one per guide of that topic, so no two
// guides share a title; the empty audience gives a title with no suffix.
const char* const kAspects[] = {"the basics",       "tips for every day", "when it goes wrong",
                                "on two monitors",  "from the terminal",  "for beginners",
                                "keys to remember", "settings explained", "after an update",
                                "on a laptop"};
const char* const kAudiences[] = {"", " at home", " at work", " for gamers", " for students"};

const char* const kHeadings[] = {
    "## Before you start", "## Using the {n}",    "## When the {s} is not working",
    "## Tips and tricks",  "## Changing the {n}", "## From a terminal",
    "## Keys to remember",
};

// Two literals below are joined by the compiler, so the split closing tag reads as one tag in the
// text.
const char* const kSentences[] = {
    "The {s} is one of the first things people look for after installing MOS.",
    "Press [Show Keybind]{k}[/Show Keybind] to open {a} and work with the {n}.",
    "If the {n} does not show up, open a terminal and run `{a} --help` to see what it can do.",
    "Changes to the {n} are saved at once, so there is nothing to apply or confirm.",
    "Most problems with the {s} go away after you log out and back in.",
    "You can also reach the {n} from the top bar: click its icon and choose what you need.",
    "When the {s} stops working after an update, look at the log with `journalctl --user -b`.",
    "The settings for the {n} live in a plain text file in your home folder, so you can copy "
    "them to another computer.",
    "Some laptops have a special key for the {s}; it does the same as [Show Keybind]{k}[/Show "
    "Keybind].",
    "If you share the computer, every user has their own {n} and their own settings.",
    "This works the same way for the {o}, which has a guide of its own.",
    "Try it now: a key you have pressed once is much easier to remember.",
};

const char* const kBullets[] = {
    "- [Show Keybind]{k}[/Show Keybind] opens the {n}.",
    "- `{a}` starts it from a terminal.",
    "- Check that the {n} is switched on and not muted or disabled.",
    "- Restart {a} when the {s} stops responding.",
    "- The {n} remembers your last choice until you change it.",
    "- Look in `~/.config/{a}` for the settings file.",
    "- Ask about the {s} in the MOS forum when nothing here helps.",
};

// Guide i goes to category i % 6; as 20 and 6 are both even, a topic's guides fall in only three
// of the six categories (even topics in even ones).
const char* const kCategories[] = {"getting-started", "daily-use",       "apps",
                                   "customization",   "troubleshooting", "advanced"};

// Fills in a template's {s}ubject, {n}oun, {a}pp, {k}eys and {o}ther subject.
std::string fill(std::string_view text, const Topic& topic, std::mt19937& rng) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A placeholder is exactly a brace, one letter and a closing brace; a brace with anything
    // longer inside, or too near the end, is copied as it is.
    if (text[i] != '{' || i + 2 >= text.size() || text[i + 2] != '}') {
      out += text[i];
      continue;
    }
    // The pre-increment lands on the letter; the ++i below then skips the closing brace, and the
    // loop's own increment moves past it.
    switch (text[++i]) {
      case 's':
        out += topic.subject;
        break;
      case 'n':
        // Every {n} draws afresh, so two in one sentence can name different nouns, and each draw
        // moves the shared generator.
        out += topic.nouns[rng() % 4];
        break;
      case 'a':
        out += topic.app;
        break;
      case 'k':
        out += topic.keys;
        break;
      // Any letter other than s, n, a and k, {o} among them, gets a random topic's subject, which
      // can be this topic's own.
      default:
        out += kTopics[rng() % std::size(kTopics)].subject;
        break;
    }
    ++i;
  }
  return out;
}

// A guide is two opening sentences, then sections of a heading, three bullets, three sentences
// and, one time in three, a run button, repeated until the size is reached.
std::string guide_text(const Topic& topic, std::mt19937& rng) {
  // Picking a template and filling it both draw from the one generator, so the texts depend on the
  // order of the calls.
  const auto pick = [&](const auto& list) {
    return fill(list[rng() % std::size(list)], topic, rng);
  };
  std::string text = pick(kSentences) + " " + pick(kSentences) + "\n";
  while (text.size() < kGuideBytes) {
    text += "\n" + pick(kHeadings) + "\n";
    for (int i = 0; i < 3; ++i) text += pick(kBullets) + "\n";
    text += pick(kSentences) + " " + pick(kSentences) + " " + pick(kSentences) + "\n";
    // Run markup is the command, a bar, then the label, between the opening and closing tags.
    if (rng() % 3 == 0) text += std::format("[Run]{}|Open {}[/Run]\n", topic.app, topic.app);
  }
  return text;
}

// Writes the guides as installed content is laid out: category/id/{meta.toml,content.md}.
void write_guides(const fs::path& root) {
  // A fixed seed, shared by all guides in turn, makes every run write the same library.
  std::mt19937 rng(11);
  for (int i = 0; i < kGuides; ++i) {
    const Topic& topic = kTopics[i % std::size(kTopics)];
    // Example: guide 437 has topic 17 and variant 21, so aspect 21 % 10 = 1 and audience 21 / 10 %
    // 5 = 2; it lands in category 437 % 6 = 5 as guide-0437, with estimated_minutes 1 + 437 % 9 =
    // 6.
    const std::size_t variant = i / std::size(kTopics);
    const fs::path dir =
        root / kCategories[i % std::size(kCategories)] / std::format("guide-{:04}", i);
    fs::create_directories(dir);
    std::ofstream(dir / "meta.toml") << std::format(
        "title = \"{}: {}{}\"\ndifficulty = \"beginner\"\ntags = [\"{}\", \"{}\", \"{}\"]\n"
        "estimated_minutes = {}\n",
        topic.title, kAspects[variant % std::size(kAspects)],
        kAudiences[variant / std::size(kAspects) % std::size(kAudiences)], topic.tags[0],
        topic.tags[1], topic.tags[2], 1 + i % 9);
    std::ofstream(dir / "content.md") << guide_text(topic, rng);
  }
}

// Ten thousand bindings from 6 modifier sets, 30 keys and 16 actions; combinations repeat,
// descriptions do not.
std::vector<content::Keybind> make_binds() {
  const char* const mods[] = {"super",       "super + shift", "super + ctrl",
                              "super + alt", "ctrl + alt",    "super + shift + ctrl"};
  const char* const keys[] = {"q",      "w",     "e",    "r",     "t",  "y",   "u",  "i",
                              "o",      "p",     "a",    "s",     "d",  "f",   "g",  "h",
                              "1",      "2",     "3",    "4",     "5",  "f1",  "f5", "print",
                              "return", "space", "left", "right", "up", "down"};
  const struct {
    const char* label;
    const char* dispatcher;
  } actions[] = {
      {"Open a terminal", "exec,kitty"},
      {"Open the web browser", "exec,firefox"},
      {"Open the file manager", "exec,thunar"},
      {"Clipboard history", "exec,marlpaste"},
      {"Screenshot of an area, to the clipboard", "exec,grim -g \"$(slurp)\" - | wl-copy"},
      {"Wi-Fi and network profiles", "exec,marlnet"},
      {"Raise the volume", "exec,wpctl set-volume @DEFAULT_SINK@ 5%+"},
      {"Lower the screen brightness", "exec,brightnessctl set 5%-"},
      {"Lock the screen", "exec,hyprlock"},
      {"Choose a wallpaper", "exec,marlwall"},
      {"Close the focused window", nullptr},
      {"Move the window to workspace", nullptr},
      {"Go to workspace", nullptr},
      {"Focus the window on the left", nullptr},
      {"Float or tile the focused window", nullptr},
      {"Send the window to the other monitor", nullptr},
  };
  std::vector<content::Keybind> binds(kBinds);
  for (int i = 0; i < kBinds; ++i) {
    const auto& action = actions[i % std::size(actions)];
    auto& b = binds[i];
    // The key cycles fastest and the modifiers every 30 bindings, giving 180 distinct
    // combinations; example: binding 45 is the sixth modifier entry's neighbour index 1, key 15,
    // so the second modifier set with the sixteenth key.
    b.combo = std::format("{} + {}", mods[i / std::size(keys) % std::size(mods)],
                          keys[i % std::size(keys)]);
    // The number grows by one every 16 bindings while the label cycles through 16, so each
    // description is unique; binding 45 gets label 13 and number 3.
    b.description = std::format("{} {}", action.label, 1 + i / std::size(actions));
    b.category = i % 2 ? "apps" : "windows";
    // Actions without a dispatcher leave the field as a default Keybind has it.
    if (action.dispatcher) b.dispatcher = action.dispatcher;
  }
  return binds;
}

// Interpolated between the nearest ranks, so that the median of an even count is the mean of
// the middle two.
double percentile(std::vector<double> samples, double p) {
  // Takes the samples by value so that sorting leaves the caller's order alone; an empty list
  // gives NaN.
  if (samples.empty()) return NAN;
  std::ranges::sort(samples);
  // Example: four samples at p = 0.5 give rank 1.5, so lo 1, hi 2 and half of each; 690 samples at
  // p = 0.99 give rank 682.11.
  const double rank = p * static_cast<double>(samples.size() - 1);
  const auto lo = static_cast<std::size_t>(rank);
  // Clamped so that p = 1, whose rank is the last index, does not read past the end.
  const std::size_t hi = std::min(lo + 1, samples.size() - 1);
  return samples[lo] + (samples[hi] - samples[lo]) * (rank - static_cast<double>(lo));
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Memory {
  double rss_mib = 0, peak_mib = 0;
};

// Reads the Linux process status file; a line not found leaves its field at zero.
Memory memory() {
  Memory m;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // strtod skips the spaces after the colon and stops at the unit, and the kB value over 1024
    // gives MiB.
    const auto kib = [&] { return std::strtod(line.c_str() + line.find(':') + 1, nullptr) / 1024; };
    if (line.starts_with("VmRSS:")) m.rss_mib = kib();
    if (line.starts_with("VmHWM:")) m.peak_mib = kib();
  }
  return m;
}

double folder_mib(const fs::path& dir) {
  std::uintmax_t bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) bytes += entry.file_size();
  // Sums regular files only, so the index's size on disk counts no directory entries; 1 << 20
  // bytes is one MiB.
  return static_cast<double>(bytes) / (1 << 20);
}

struct TempDir {
  fs::path path;
  // mkdtemp replaces the six X's in place, so the pattern's own buffer becomes the folder's name.
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "marlguide-bench-ranked-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    path = pattern;
  }
  // Removes the whole tree, also when main returns early after a failed build.
  ~TempDir() { fs::remove_all(path); }
};

struct Keystroke {
  std::size_t exact = 0, ranked = 0;  // rows found by each pass
  bool asked_ranked = false;          // the substring pass left room for ranked rows
  double substring_ms = 0;
};

// One keystroke as the Ask page handles it, without the rows: the items that contain the text,
// then the ranked answers for the rest of the page.
Keystroke keystroke(const content::AnswerLibrary& library, std::string_view query) {
  // Only the first exact_items items take the substring pass, capped at the page's row limit.
  Keystroke k;
  const auto start = Clock::now();
  const auto exact = content::matching_items(std::span(library.items).first(library.exact_items),
                                             query, ui::kMaxResults);
  k.substring_ms = ms_since(start);
  k.exact = exact.size();
  // The ranked answer is asked only for the rows the substring pass left, and is given those rows.
  k.asked_ranked = exact.size() < ui::kMaxResults;
  if (k.asked_ranked)
    k.ranked = library.ranked->answer(query, exact, ui::kMaxResults - exact.size()).ranked.size();
  return k;
}

// Prints median, 99th percentile and maximum in fixed columns, then any extra text.
void row(std::string_view label, const std::vector<double>& samples, std::string_view extra = "") {
  std::println("  {:44} {:8.2f} ms {:8.2f} ms {:8.2f} ms{}", label, percentile(samples, 0.5),
               percentile(samples, 0.99), std::ranges::max(samples), extra);
}

}  // namespace

int main(int argc, char** argv) {
  // A relative default, so it is looked up from the working directory.
  const fs::path content_dir = argc > 1 ? argv[1] : "content";
  // A missing synonyms file is only reported; the benchmark goes on without synonyms.
  if (!fs::exists(content_dir / "search" / "synonyms.toml"))
    std::println(stderr, "bench-ranked-search: no synonyms under {}; searching without them",
                 content_dir.string());
  // Declared before every library so that it is destroyed after them, while the index folders
  // inside it are still theirs.
  const TempDir temp;
  write_guides(temp.path / "content");
  // The user folder is empty, so only the generated guides are loaded.
  const auto guides = content::load_guides(temp.path / "content", temp.path / "user");
  const auto binds = make_binds();
  const auto vocabulary = content::load_search_vocabulary(content_dir, temp.path / "user", {});
  const std::vector<fs::path> symptom_dirs{content_dir / "troubleshooting" / "_symptoms"};
  const auto symptoms = content::load_symptoms(symptom_dirs);
  // Every build goes through this, with the cache folder deciding whether an index is made or a
  // kept one opened.
  const auto build = [&](const fs::path& cache, const std::vector<content::Keybind>& with = {}) {
    return content::build_answer_library(guides, with, symptoms, vocabulary, {}, cache);
  };
  double text_bytes = 0;
  for (const auto& guide : guides)
    text_bytes += static_cast<double>(fs::file_size(guide.path / "content.md"));

  // First, so that the peak is this build's and not left over from the timed ones.
  const Memory before = memory();
  // The library used by all keystrokes, with bindings, kept under the cache folder.
  const auto library = build(temp.path / "cache", binds);
  const Memory after = memory();
  // Without an index the keystrokes cannot be measured, so the run ends with status 1.
  if (!library.ranked) {
    std::println(stderr, "bench-ranked-search: no index could be built");
    return 1;
  }

  std::vector<double> build_ms, guides_ms, open_ms;
  for (int i = 0; i < kBuilds; ++i) {
    // Each round uses new folder names, so both timed builds start with no kept index.
    const fs::path cache = temp.path / std::format("cache-{}", i);
    {
      const auto start = Clock::now();
      const auto built = build(temp.path / std::format("guides-{}", i));
      guides_ms.push_back(ms_since(start));
    }
    {
      const auto start = Clock::now();
      const auto built = build(cache, binds);
      build_ms.push_back(ms_since(start));
    }
    // Opens run only in the first round, against the index just written to this round's cache.
    for (int j = 0; i == 0 && j < kOpens; ++j) {
      const auto start = Clock::now();
      const auto kept = build(cache, binds);
      open_ms.push_back(ms_since(start));
      // An index reported as built means the kept one was not reused; the time is still recorded.
      if (kept.ranked && kept.ranked->built())
        std::println(stderr, "bench-ranked-search: the kept index was built again");
    }
    // The guides-only folders are left until the temporary folder goes.
    fs::remove_all(cache);
  }

  std::vector<double> all_ms, substring_ms, ranked_ms;
  std::vector<std::vector<double>> by_query(std::size(kQueries));
  std::vector<Keystroke> whole_question(std::size(kQueries));
  std::size_t asked_ranked = 0;
  // Six rounds: round 0 warms up and records nothing but the per-question counts.
  for (int round = 0; round <= kRounds; ++round) {
    for (std::size_t q = 0; q < std::size(kQueries); ++q) {
      const std::string_view query = kQueries[q];
      for (std::size_t typed = 1; typed <= query.size(); ++typed) {
        const std::string_view prefix = query.substr(0, typed);
        auto start = Clock::now();
        const Keystroke k = keystroke(library, prefix);
        // Measured around the whole call, so it includes the ranked answer when one is asked.
        const double whole = ms_since(start);
        // The page skips the ranked answer when the substring pass fills it, as most short
        // prefixes do; alone, it shows what a question costs that no row contains.
        start = Clock::now();
        // Asked with no substring rows and the full row limit, whatever the substring pass found;
        // the result is dropped.
        library.ranked->answer(prefix, {}, ui::kMaxResults);
        const double ranked = ms_since(start);
        // Overwritten at each prefix, so what is printed is the full question's counts from the
        // last round.
        whole_question[q] = k;
        if (round == 0) continue;
        all_ms.push_back(whole);
        substring_ms.push_back(k.substring_ms);
        ranked_ms.push_back(ranked);
        by_query[q].push_back(whole);
        // Adds one for each counted keystroke that asked for ranked rows.
        asked_ranked += k.asked_ranked;
      }
    }
  }

  std::println(
      "Ranked search (Ask), {} generated guides ({:.1f} KB of text each) and {} bindings: "
      "{} items",
      guides.size(), text_bytes / static_cast<double>(guides.size()) / 1000, binds.size(),
      library.items.size());
  // With the eight questions this reports 690 keystrokes.
  std::println(" One keystroke, every prefix of {} questions, {} rounds ({} keystrokes)",
               std::size(kQueries), kRounds, all_ms.size());
  std::println("  {:44} {:>11} {:>11} {:>11}", "", "median", "p99", "max");
  row("substring pass, then ranked answer", all_ms,
      std::format("  (ranked asked on {} of {})", asked_ranked, all_ms.size()));
  row("substring pass alone", substring_ms);
  row("ranked answer alone, every keystroke", ranked_ms);
  std::println(
      " Per question, substring pass then ranked answer; rows for the whole question: containing "
      "it + ranked");
  // Each question's row has five samples per character, so 35 for the seven-character one.
  for (std::size_t q = 0; q < std::size(kQueries); ++q)
    row(std::format("\"{}\"", kQueries[q]), by_query[q],
        std::format("  {:2} + {:2}", whole_question[q].exact, whole_question[q].ranked));
  std::println(" The library: items, guide texts read and the index");
  // With three builds the median is the middle one.
  std::println("  {:44} {:8.0f} ms (median of {}; min {:.0f}, max {:.0f})",
               "index built from nothing (a fresh cache)", percentile(build_ms, 0.5), kBuilds,
               std::ranges::min(build_ms), std::ranges::max(build_ms));
  std::println("  {:44} {:8.0f} ms (median of {}; min {:.0f}, max {:.0f})",
               "the same, the guides alone (no bindings)", percentile(guides_ms, 0.5), kBuilds,
               std::ranges::min(guides_ms), std::ranges::max(guides_ms));
  std::println("  {:44} {:8.0f} ms (median of {}; min {:.0f}, max {:.0f})",
               "kept index opened (the same content)", percentile(open_ms, 0.5), kOpens,
               std::ranges::min(open_ms), std::ranges::max(open_ms));
  // The size of the main library's index, not of the timed builds' indexes.
  std::println("  {:44} {:8.1f} MiB", "index on disk", folder_mib(library.ranked->location()));
  std::println(" Memory of this process: resident (VmRSS), peak (VmHWM)");
  std::println("  {:44} {:8.1f} MiB {:8.1f} MiB", "before the library", before.rss_mib,
               before.peak_mib);
  std::println("  {:44} {:8.1f} MiB {:8.1f} MiB", "after building it (index built)", after.rss_mib,
               after.peak_mib);
  // The peak is measured against the resident memory before building, so it shows how far memory
  // rose above the start during the build.
  std::println("  {:44} {:+8.1f} MiB {:+8.1f} MiB", "the library's cost",
               after.rss_mib - before.rss_mib, after.peak_mib - before.rss_mib);
  return 0;
}
