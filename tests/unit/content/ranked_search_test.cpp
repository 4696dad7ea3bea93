/*
 * Exercises the ranked search end to end on a small library written to a temporary folder. Fixture
 * helpers write guides and synonym files. library() loads them together with the fixture's
 * bindings and symptoms, and it builds the answer library with its index kept under cache.
 * ranked() and first() then turn a query's hits back into row texts. Tests therefore write content
 * first, call library() again after every change, and query last. Further tests cover keeping the
 * index, rebuilding it, cleaning the cache, recovering from damage, and parsing and loading the
 * synonym files.
 */
#include "content/ranked_search.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pango/pango.h>
#include <sys/stat.h>

#include <array>
#include <string>
#include <vector>

#include "test_files.hpp"

namespace marlguide::content {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::stderr_of;

// Builds a binding in the "apps" group. The command defaults to "true", and the last field is
// "exec," followed by the command.
Keybind bind(std::string combo, std::string description, std::string command = "true") {
  return {std::move(combo), std::move(description), "apps", command, "exec," + command};
}

// A small library on disk: guides as folders of the content root, bindings, questionnaires,
// synonyms, and an index kept in a folder of its own.
class RankedLibrary : public ::testing::Test {
 protected:
  // Writes meta.toml and content.md under content/daily-use/<id>. `tags` is pasted between the
  // TOML array brackets, so callers pass already-quoted entries. Writing the same id again
  // replaces the guide.
  void guide(const std::string& id, const std::string& title, const std::string& text,
             const std::string& tags = "") {
    dir_.write(fs::path("content/daily-use") / id / "meta.toml",
               "title = \"" + title + "\"\ntags = [" + tags + "]\n");
    dir_.write(fs::path("content/daily-use") / id / "content.md", text);
  }
  // Writes a vocabulary file under content/search. Other names such as synonyms.de.toml add
  // per-language files.
  void synonyms(const std::string& text, const std::string& name = "synonyms.toml") {
    dir_.write(fs::path("content/search") / name, text);
  }

  // Loads everything afresh on every call, so files written since the last call are seen. The
  // reference stays tied to library_, which the next call replaces. An empty language list means
  // no extra languages.
  const AnswerLibrary& library(std::vector<std::string> languages = {}) {
    guides_ = load_guides(dir_.path() / "content", dir_.path() / "user", languages);
    library_ = build_answer_library(
        guides_, binds_, symptoms_,
        load_search_vocabulary(dir_.path() / "content", dir_.path() / "user", languages), languages,
        cache());
    return library_;
  }
  // The index folder inside the temporary tree.
  fs::path cache() const { return dir_.path() / "cache"; }

  // The titles of the ranked rows alone, best first; of this test's own items unless
  // `built_in` asks for the built-in commands and quick fixes too.
  std::vector<std::string> ranked(std::string_view query, std::span<const std::size_t> exact = {},
                                  bool built_in = false) {
    std::vector<std::string> out;
    // With no ranked search built there is nothing to list.
    if (!library_.ranked) return out;
    // Asks for at most 40 hits. `exact` passes through item positions already shown above, which
    // the answer then leaves out.
    for (const auto& hit : library_.ranked->answer(query, exact, 40).ranked) {
      const auto& item = library_.items.at(hit.position);
      // Built-in commands and quick fixes are skipped unless asked for, so the expectations list
      // only this test's own items.
      if (built_in || !(std::holds_alternative<CommandEntry>(item.target) ||
                        std::holds_alternative<QuickFixEntry>(item.target)))
        out.push_back(item.row_text);
    }
    return out;
  }
  // "(nothing)" lets an empty result be compared as a plain string.
  std::string first(std::string_view query) {
    const auto rows = ranked(query);
    return rows.empty() ? std::string("(nothing)") : rows.front();
  }

  testing::TempDir dir_;
  std::vector<Keybind> binds_;
  SymptomTable symptoms_;
  std::vector<Guide> guides_;
  // Owns the ranked search. Assigning {} drops it, which releases the index and, for a temporary
  // index, removes its folder.
  AnswerLibrary library_;
};

TEST_F(RankedLibrary, EveryWordAboveSomeWordsInAnyOrder) {
  guide("a", "Printers", "Adding a printer to the network.");
  guide("b", "Sound", "The volume of the speakers, the printer beeps and more sound.");
  guide("c", "Network", "Network shares and network drives, network network network.");
  library();
  // Only "Printers" has both words; "Network" says network far more often.
  EXPECT_EQ(first("printer network"), "Printers");
  EXPECT_EQ(first("network printer"), "Printers");
  // Each guide holds at least one of the words ("Sound" mentions a printer), so all three still
  // appear.
  EXPECT_THAT(ranked("network printer"),
              ::testing::UnorderedElementsAre("Printers", "Network", "Sound"));
}

// A code block's lines are searched as text, and its language name and fences are not.
TEST_F(RankedLibrary, CodeBlocksAreSearchedAsText) {
  guide("a", "Night light", "Warmer colours.\n```ini\nprofile {\n    temperature = 4500\n}\n```");
  // This fence is never closed, and its lines are still indexed.
  guide("b", "Autostart",
        "```lua\nhl.on(\"hyprland.start\", function() hl.exec_cmd(\"waybar\") end)\n");
  library();
  EXPECT_EQ(first("temperature"), "Night light");
  EXPECT_EQ(first("waybar"), "Autostart");
  // The trailing space makes "ini" a finished word, and a fence's language name is not indexed, so
  // nothing matches.
  EXPECT_THAT(ranked("ini "), ::testing::IsEmpty());
}

TEST_F(RankedLibrary, StemsFindOtherFormsOfAWordInEnglishAndGerman) {
  guide("a", "Connect to a network", "How to connect.");
  guide("b", "Screenshots", "Screenshots are pictures of the screen.");
  guide("c", "Bildschirm", "Der Bildschirm zeigt alles.");
  // Passing "de" adds German stemming. The English forms are still found alongside the German
  // ones.
  library({"de"});
  EXPECT_EQ(first("connecting"), "Connect to a network");
  EXPECT_EQ(first("connected "), "Connect to a network");
  EXPECT_EQ(first("screenshot "), "Screenshots");
  EXPECT_EQ(first("Bildschirme "), "Bildschirm");
}

TEST_F(RankedLibrary, TheWordBeingTypedMatchesAsABeginningAndResultsStayWhileItGrows) {
  guide("a", "Screenshots", "Take a picture of the screen.");
  guide("b", "Scaling", "Make things bigger.");
  library();
  const std::string word = "screenshots";
  // Every prefix from two letters up to the whole word must keep the guide in the results.
  for (std::size_t n = 2; n <= word.size(); ++n) {
    const auto rows = ranked(word.substr(0, n));
    EXPECT_THAT(rows, ::testing::Contains("Screenshots")) << word.substr(0, n);
  }
  // A finished word (something follows it) is a word, not a beginning.
  EXPECT_EQ(first("sca"), "Scaling");
  EXPECT_THAT(ranked("sca "), ::testing::IsEmpty());
}

// Correction depends on word length. A three-letter word is never corrected. One edit is corrected
// in words of five to nine letters, with a swap counting as one. Two edits fail at seven letters
// and succeed at ten. Three edits fail at nine. The trailing spaces make each query a finished
// word, so prefix matching does not help.
TEST_F(RankedLibrary, TyposAreCorrectedByLengthAndExactMatchesComeFirst) {
  guide("a", "Clipboard history", "What you copied.");
  guide("b", "Bluetooth", "Pairing devices.");
  guide("c", "Updates", "Keeping the system new.");
  guide("d", "Fonts", "Bigger letters.");
  guide("e", "Fronts", "A word one letter away.");
  library();
  const struct {
    const char* query;
    const char* found;
  } cases[] = {
      {"clipbaord ", "Clipboard history"},  // two letters swapped: one edit
      {"clipbord ", "Clipboard history"},   // one missing
      {"bluetoth ", "Bluetooth"},
      {"bluettoth ", "Bluetooth"},  // one extra
      {"blutoth ", "(nothing)"},    // 7 letters, two edits away: too far
      {"updte ", "Updates"},
      {"updtes ", "Updates"},
      {"fnt ", "(nothing)"},                 // three letters: never corrected
      {"fonts ", "Fonts"},                   // as typed, before the word one letter away
      {"clpbaordd ", "(nothing)"},           // nine letters, three edits
      {"cliipbaord ", "Clipboard history"},  // ten letters, two edits
  };
  for (const auto& c : cases) EXPECT_EQ(first(c.query), c.found) << c.query;
  // A query that is itself an indexed word is not also corrected to a neighbour one letter away.
  EXPECT_THAT(ranked("fonts "), ElementsAre("Fonts")) << "no correction of a word that exists";
}

// Vocabulary comes from three files. The content root's file adds stopwords and groups, the user's
// file adds more groups, and synonyms.de.toml counts only once "de" is among the languages.
TEST_F(RankedLibrary, SynonymsFromTheContentRootsTheUsersExtendingTheSystems) {
  guide("a", "Wireless networks", "Joining a network.");
  guide("b", "The app launcher", "Opening apps.");
  guide("c", "Desktop background", "Pictures.");
  synonyms(
      "stopwords = [\"how\", \"do\", \"i\", \"the\"]\n"
      "[[group]]\nwords = [\"wifi\", \"wireless\"]\n"
      "[[group]]\nwords = [\"launcher\", \"start menu\"]\n");
  dir_.write("user/search/synonyms.toml", "[[group]]\nwords = [\"wallpaper\", \"background\"]\n");
  synonyms("[[group]]\nwords = [\"WLAN\", \"Wireless\"]\n", "synonyms.de.toml");
  library();
  EXPECT_EQ(first("wifi"), "Wireless networks");
  // Case and the hyphen are folded before synonyms are looked up.
  EXPECT_EQ(first("WI-FI"), "Wireless networks");
  // The stopwords drop out, and the two-word synonym "start menu" still leads to "launcher".
  EXPECT_EQ(first("how do I open the start menu"), "The app launcher");
  EXPECT_EQ(first("wallpaper"), "Desktop background");
  EXPECT_EQ(first("wlan "), "(nothing)") << "the German words are not an English user's";
  // A rebuild with German brings in the German file's group.
  library({"de"});
  EXPECT_EQ(first("wlan "), "Wireless networks");
}

TEST_F(RankedLibrary, HyphenAndSpaceAreTheSame) {
  guide("a", "Wi-Fi profiles", "Saved networks.");
  guide("b", "WiFi speed", "Faster.");
  library();
  // Spelled with a hyphen, a space, joined or in capitals, the query finds both spellings in the
  // guides.
  for (const char* query : {"wi-fi", "wifi", "wi fi", "Wi Fi ", "WIFI"}) {
    EXPECT_THAT(ranked(query), ::testing::UnorderedElementsAre("Wi-Fi profiles", "WiFi speed"))
        << query;
  }
}

// Key combinations match in any order and case, with or without "+". "win" and "mod4" stand for
// super, "enter" for return, and filler words around the keys are ignored.
TEST_F(RankedLibrary, KeyCombinationsInAnySpellingPutTheBindingFirst) {
  guide("a", "Windows", "Close a window with [Show Keybind]super + q[/Show Keybind]. Super power.");
  binds_ = {bind("super + q", "Close the focused window"), bind("super + return", "Terminal"),
            bind("super + shift + n", "Network")};
  library();
  for (const char* query : {"super+q", "super q", "SUPER + Q", "win+q", "mod4 q",
                            "what does super q do", "Q + Super"}) {
    const auto rows = ranked(query);
    ASSERT_FALSE(rows.empty()) << query;
    // A binding's row is its combination, an em dash and its description.
    EXPECT_EQ(rows.front(), "super + q \u2014 Close the focused window") << query;
  }
  EXPECT_EQ(first("super+enter"), "super + return \u2014 Terminal");
  EXPECT_EQ(first("shift super n"), "super + shift + n \u2014 Network");
  // The guide that shows the combination in a key chip comes after the binding.
  const auto rows = ranked("super+q");
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[1], "Windows");
}

TEST_F(RankedLibrary, QuestionnairesAndQuickFixesAreFoundAndRowsComeOnce) {
  const std::array<fs::path, 1> dirs{dir_.path() / "content/troubleshooting/_symptoms"};
  dir_.write("content/troubleshooting/_symptoms/no-sound.toml",
             "[[node]]\nid = \"start\"\nprompt = \"Is the speaker muted?\"\n"
             "options = [{ label = \"Yes\", goto = \"start\" }]\n");
  dir_.write("content/troubleshooting/_symptoms/system-update.toml",
             "[[node]]\nid = \"start\"\nprompt = \"Updates often fix driver problems. Take a "
             "snapshot first, so that the update can be undone.\"\noptions = []\n");
  // Symptom questionnaires are loaded from the _symptoms folder and handed to the library builder.
  symptoms_ = load_symptoms(dirs);
  guide("a", "Sound", "Speaker settings.");
  library();
  // The wizard's own title for a known symptom, the first prompt shortened for another.
  EXPECT_THAT(ranked("speaker"), ElementsAre("Sound", "No sound"));
  EXPECT_THAT(ranked("driver"),
              ElementsAre("Updates often fix driver problems. Take a snapshot first\u2026"));
  // "wireplumber" is found only among the built-in items, so built_in must be set to see "Fix
  // sound".
  EXPECT_THAT(ranked("wireplumber", {}, true), ElementsAre("Fix sound"));
  // Rows shown above (the exact ones) are left out; nothing comes twice.
  const auto rows = ranked("sound speaker");
  EXPECT_EQ(std::set<std::string>(rows.begin(), rows.end()).size(), rows.size());
  // The Sound guide is item 0 of the library, so passing it as shown removes it from the ranked
  // rows.
  const std::size_t sound_guide = 0;
  EXPECT_THAT(ranked("speaker", std::array{sound_guide}), ElementsAre("No sound"));
}

// A snippet is one line, with newlines turned into spaces. The plain snippet keeps the text
// unescaped. The markup form escapes it and puts matched words in bold.
TEST_F(RankedLibrary, SnippetsAreOneEscapedLineWithTheMatchedWordsBold) {
  guide("a", "Shell", "Use <b> & \"quotes\" in a terminal.\nThe terminal is kitty.");
  library();
  const auto answers = library_.ranked->answer("terminal", {}, 5);
  ASSERT_EQ(answers.ranked.size(), 1u);
  const auto& hit = answers.ranked.front();
  EXPECT_THAT(hit.snippet_markup, HasSubstr("<b>terminal</b>"));
  EXPECT_THAT(hit.snippet_markup, HasSubstr("&lt;b&gt; &amp;"));
  // Parsing with Pango proves the markup is well formed. The zero accelerator marker turns
  // accelerator handling off.
  EXPECT_TRUE(
      pango_parse_markup(hit.snippet_markup.c_str(), -1, 0, nullptr, nullptr, nullptr, nullptr))
      << hit.snippet_markup;
  EXPECT_THAT(hit.snippet, HasSubstr("Use <b> & \"quotes\" in a terminal. The terminal"));
  EXPECT_EQ(hit.snippet.find('\n'), std::string::npos);

  // Accents are folded for matching and kept for showing.
  guide("b", "Ton", "Die Lautstärke regeln.");
  library({"de"});
  const auto german = library_.ranked->answer("Lautstärke", {}, 5);
  ASSERT_EQ(german.ranked.size(), 1u);
  EXPECT_THAT(german.ranked.front().snippet_markup, HasSubstr("<b>Lautstärke</b>"));
  // The unaccented spelling finds the accented word.
  EXPECT_EQ(first("lautstarke"), "Ton");
}

// Opening a kept index leaves built() false and reuses the same folder. Changed text, new synonyms
// or another language each make built() true again.
TEST_F(RankedLibrary, AKeptIndexIsOpenedAgainAndBuiltAnewWhenAnythingChanges) {
  guide("a", "Printers", "Adding a printer.");
  ASSERT_TRUE(library().ranked->built());
  const fs::path first_dir = library_.ranked->location();
  library();
  EXPECT_FALSE(library_.ranked->built()) << "the same content opens the kept index";
  EXPECT_EQ(library_.ranked->location(), first_dir);

  guide("a", "Printers", "Adding a printer or a scanner.");
  library();
  EXPECT_TRUE(library_.ranked->built());
  EXPECT_EQ(first("scanner"), "Printers");
  synonyms("[[group]]\nwords = [\"scanner\", \"digitiser\"]\n");
  library();
  EXPECT_TRUE(library_.ranked->built()) << "new synonyms";
  EXPECT_EQ(first("digitiser"), "Printers");
  library({"de"});
  EXPECT_TRUE(library_.ranked->built()) << "another language";
}

// Cleanup runs only when an index is built. Index folders untouched for more than two weeks go (13
// days stays, 15 goes), and so do temporary build folders after a while (10 minutes stays, 40
// goes).
TEST_F(RankedLibrary, IndexesNobodyOpensForTwoWeeksAndAbandonedBuildsAreRemoved) {
  guide("a", "Printers", "Adding a printer.");
  library();
  const fs::path in_use = library_.ranked->location();
  const auto now = fs::file_time_type::clock::now();
  const struct {
    const char* name;
    fs::file_time_type::duration age;
    bool stays;
  } cases[] = {
      {"recent", std::chrono::hours(24 * 13), true},
      {"forgotten", std::chrono::hours(24 * 15), false},
      {"building.tmp-1-0", std::chrono::minutes(10), true},
      {"abandoned.tmp-1-0", std::chrono::minutes(40), false},
  };
  for (const auto& c : cases) {
    dir_.write(fs::path("cache") / c.name / "iamglass", "x");
    // Backdating the folder's time makes it look unused for the case's age.
    fs::last_write_time(cache() / c.name, now - c.age);
  }
  // The index in use is opened, not built: nothing is cleared then.
  library();
  for (const auto& c : cases) EXPECT_TRUE(fs::exists(cache() / c.name)) << c.name;
  // A build clears what is stale.
  guide("a", "Printers", "Adding a printer or a scanner.");
  library();
  for (const auto& c : cases) EXPECT_EQ(fs::exists(cache() / c.name), c.stays) << c.name;
  EXPECT_TRUE(fs::exists(in_use)) << "the previous content's index was opened a moment ago";
}

TEST_F(RankedLibrary, ADamagedIndexIsBuiltAgainSilently) {
  guide("a", "Printers", "Adding a printer.");
  library();
  const fs::path dir = library_.ranked->location();
  // Drops the search before its index files are changed.
  library_ = {};
  const struct {
    const char* what;
    std::function<void(const fs::path&)> damage;
  } cases[] = {
      {"cut short", [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 3); }},
      {"junk", [](const fs::path& file) { testing::write_file(file, std::string(9000, 'x')); }},
      {"emptied", [](const fs::path& file) { testing::write_file(file, ""); }},
  };
  for (const auto& c : cases) {
    // Damages every regular file in the index folder at once.
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.is_regular_file()) c.damage(entry.path());
    std::string first_row;
    // Any message on stderr fails the case, so recovery must be silent.
    const std::string err = stderr_of([&] {
      library();
      first_row = first("printer");
    });
    EXPECT_EQ(err, "") << c.what;
    EXPECT_EQ(first_row, "Printers") << c.what;
    // Releases the rebuilt index before the next kind of damage.
    library_ = {};
  }
}

TEST_F(RankedLibrary, WithNowhereToKeepItTheIndexIsTemporary) {
  guide("a", "Printers", "Adding a printer.");
  // A plain file sits where the cache folder would be, so the index cannot be kept there.
  testing::write_file(cache(), "a file where the folder would be");
  guides_ = load_guides(dir_.path() / "content", dir_.path() / "user");
  // No vocabulary and no extra languages are needed for this check.
  auto library = build_answer_library(guides_, binds_, symptoms_, {}, {}, cache());
  ASSERT_TRUE(library.ranked);
  const fs::path temporary = library.ranked->location();
  EXPECT_TRUE(fs::exists(temporary));
  EXPECT_EQ(library.ranked->answer("printer", {}, 5).ranked.size(), 1u);
  library = {};
  EXPECT_FALSE(fs::exists(temporary)) << "removed with the search";
}

// A guide of about 1 MiB and queries of 10,000 characters, control bytes, an embedded NUL, invalid
// UTF-8 and stray operators must all answer without any output on stderr.
TEST_F(RankedLibrary, HostileQueriesAndContentNeitherHangNorCrashNorTalk) {
  std::string huge = "## A huge guide\n";
  while (huge.size() < (1u << 20)) huge += "Printers and scanners share a network. ";
  guide("a", "Huge", huge);
  guide("b", "Small", "A printer.");
  std::string err = stderr_of([&] { library(); });
  EXPECT_EQ(err, "");
  std::string long_query;
  while (long_query.size() < 10'000) long_query += "printer ";
  // The NUL query is built with an explicit length so the NUL and "nul" stay in the string.
  const std::string queries[] = {long_query,
                                 std::string(10'000, 'x'),
                                 "\x01\x02\x1B[31m\t\n\r printer",
                                 "?!?!... ,,, ---",
                                 "+++",
                                 std::string("printer\0nul", 11),
                                 "\xFF\xFE printer",
                                 "super + + + + q",
                                 "-",
                                 "'"};
  err = stderr_of([&] {
    for (const auto& q : queries) library_.ranked->answer(q, {}, 40);
  });
  EXPECT_EQ(err, "");
  EXPECT_THAT(ranked(long_query), ::testing::Contains("Small"));
  EXPECT_THAT(ranked("\x01\x02\x1B[31m\t\n\r printer"), ::testing::Contains("Small"));
  // A query made only of punctuation and hyphens matches nothing.
  EXPECT_THAT(ranked("?!?!... ,,, ---"), ::testing::IsEmpty());
  // Asking for one hit from the huge guide checks that its snippet is cut down to one line.
  const auto huge_hit = library_.ranked->answer("scanners", {}, 1);
  ASSERT_EQ(huge_hit.ranked.size(), 1u);
  EXPECT_LT(huge_hit.ranked.front().snippet.size(), 400u) << "one line, not the whole text";
}

TEST(SearchVocabularyFile, ParsesAndReportsAFileThatDoesNot) {
  // Parsing lowercases every word. "Wi-Fi" and "wifi" fold to the same word, so it is kept once. A
  // group of one word is dropped. Each group is stamped with the language passed in.
  const auto parsed = parse_search_vocabulary(
      "stopwords = [\"How\", \"Do\"]\n[[group]]\nwords = [\"Wi-Fi\", \"WLAN\", \"Start Menu\", "
      "\"wifi\"]\n[[group]]\nwords = [\"alone\"]\n",
      "de");
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_THAT(parsed->stopwords, ElementsAre("how", "do"));
  ASSERT_EQ(parsed->groups.size(), 1u) << "a group of one word says nothing";
  EXPECT_EQ(parsed->groups[0].language, "de");
  EXPECT_THAT(parsed->groups[0].words, ElementsAre("wifi", "wlan", "start menu"));

  // A words value that is not an array, or a stopword that is not a string, makes parsing fail.
  EXPECT_FALSE(parse_search_vocabulary("[[group]]\nwords = \"wifi\"\n", ""));
  EXPECT_FALSE(parse_search_vocabulary("stopwords = [1]", ""));

  testing::TempDir dir;
  // This system file is malformed TOML. The user file next to it is valid.
  dir.write("system/search/synonyms.toml", "[[group]\nwords = [\"a\", \"b\"]\n");
  dir.write("user/search/synonyms.toml", "[[group]]\nwords = [\"c\", \"d\"]\n");
  SearchVocabulary vocabulary;
  const std::string err = stderr_of(
      [&] { vocabulary = load_search_vocabulary(dir.path() / "system", dir.path() / "user", {}); });
  // The report is one line: a "marlguide:" prefix, the file's path and "failed to parse:".
  EXPECT_THAT(err, ::testing::StartsWith(
                       "marlguide: " + (dir.path() / "system/search/synonyms.toml").string() +
                       " failed to parse: "));
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  ASSERT_EQ(vocabulary.groups.size(), 1u) << "the search goes on without the broken file";
  EXPECT_THAT(vocabulary.groups[0].words, ElementsAre("c", "d"));
}

}  // namespace
}  // namespace marlguide::content
