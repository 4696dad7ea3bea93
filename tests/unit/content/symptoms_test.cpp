/*
 * Tests the symptom content loader: parsing a symptom file's `[[node]]` tables into `SymptomNode`
 * lists, parsing translation files, telling symptom stems from translation stems, loading from a
 * system and a user `_symptoms` folder, overlaying translations in language order, choosing the
 * symptoms offered on the first page, and resolving gotos. The fixtures write files into two
 * `TempDir`s and call `load_symptoms` with the system folder first and the user folder second.
 * `stderr_of` captures what loading reports, so each test can also check that the output is empty
 * or holds exactly one message.
 */
#include "content/symptoms.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

#include "test_files.hpp"

namespace marlguide::content {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::stderr_of;
using testing::TempDir;

// Two nodes: the first has a goto within this symptom and one of the form `symptom:node` into
// another symptom. The second node carries an unknown key `ignored` and a `[node.fix]` table.
constexpr std::string_view kTwoNodes = R"(
[[node]]
id = "start"
prompt = "Is the volume up?"
options = [
  { label = "Yes", goto = "check" },
  { label = "It's the Wi-Fi", goto = "wifi-wont-connect:start" },
]

[[node]]
id = "check"
prompt = "Restart the sound service."
ignored = true
[node.fix]
description = "Restarts PipeWire."
command = "systemctl --user restart pipewire"
requires_confirm = true
)";

// The folders go system first, user second; the tests below expect a same-named file in the later
// (user) folder to replace the earlier one.
class SymptomLoading : public ::testing::Test {
 protected:
  SymptomTable load() {
    const std::array<std::filesystem::path, 2> dirs{system_.path() / "_symptoms",
                                                    user_.path() / "_symptoms"};
    return load_symptoms(dirs);
  }
  TempDir system_;
  TempDir user_;
};

// Nodes keep file order, and options become label/goto pairs. A node without `fix` gets
// `std::nullopt`. The unknown key `ignored` is dropped without an error.
TEST(SymptomFile, DecodesNodesOptionsAndFix) {
  auto nodes = parse_symptom_file(kTwoNodes);
  ASSERT_TRUE(nodes) << nodes.error();
  const std::vector<SymptomNode> want{
      {"start",
       "Is the volume up?",
       {{"Yes", "check"}, {"It's the Wi-Fi", "wifi-wont-connect:start"}},
       std::nullopt},
      {"check",
       "Restart the sound service.",
       {},
       Fix{"Restarts PipeWire.", "systemctl --user restart pipewire", true}},
  };
  EXPECT_EQ(*nodes, want);
}

// A document with no `node` key is an empty, successful parse. A node needs only `id` and
// `prompt`: options default to empty and fix to `nullopt`.
TEST(SymptomFile, EmptyDocumentAndBareNodeLoad) {
  auto empty = parse_symptom_file("title = 'other keys only'");
  ASSERT_TRUE(empty);
  EXPECT_THAT(*empty, IsEmpty());
  auto bare = parse_symptom_file("[[node]]\nid = 'end'\nprompt = 'Nothing to do.'");
  ASSERT_TRUE(bare);
  EXPECT_EQ(*bare, (std::vector<SymptomNode>{{"end", "Nothing to do.", {}, std::nullopt}}));
}

TEST(SymptomFile, ErrorsNameTheKey) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"[[node]]\nid = 'start'", "missing field `prompt` at line 1"},
      {"[[node]]\nid = 'a'\nprompt = 'p'\noptions = [{ label = 'x' }]", "missing field `goto`"},
      {"[[node]]\nid = 'a'\nprompt = 'p'\n[node.fix]\ncommand = 'c'",
       "missing field `description`"},
      {"[[node]]\nid = 'a'\nprompt = 'p'\n[node.fix]\ndescription = 'd'\ncommand = 'c'\n"
       "requires_confirm = 'yes'",
       "invalid type for `requires_confirm`: expected a boolean, found a string at line 7"},
      {"[[node]]\nid = 'a'\nid = 'b'\nprompt = 'p'", "duplicate field `id` at line 3"},
      {"[[node]]\nid = 'a'\nprompt = 'p'\n[node.fix]\ndescription = 'd'\ncommand = 'c'\n"
       "[node.fix]\ncommand = 'e'",
       "duplicate field `fix`"},
      {"node = 'not a table list'", "invalid type for `node`"},
  };
  for (const auto& c : cases) {
    auto got = parse_symptom_file(c.text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_THAT(got.error(), HasSubstr(c.error)) << c.text;
  }
}

// Neither `_symptoms` folder exists; this is not an error, so the table is empty and nothing is
// printed.
TEST_F(SymptomLoading, NoDirectoriesGiveAnEmptyTable) {
  const std::string err = stderr_of([&] { EXPECT_THAT(load(), IsEmpty()); });
  EXPECT_EQ(err, "");
}

// The user's `no-sound.toml` replaces the system file whole rather than merging with it. Only its
// single "Mine" node remains, and the system node "check" is gone. `display` comes from the system
// folder alone, so the table holds 2 symptoms.
TEST_F(SymptomLoading, UserFileReplacesSystemFileWhole) {
  system_.write("_symptoms/no-sound.toml", kTwoNodes);
  system_.write("_symptoms/display.toml", "[[node]]\nid = 'start'\nprompt = 'Display?'");
  user_.write("_symptoms/no-sound.toml", "[[node]]\nid = 'start'\nprompt = 'Mine'");
  const auto table = load();
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table.at("no-sound"), (std::vector<SymptomNode>{{"start", "Mine", {}, std::nullopt}}));
  EXPECT_NE(find_node(table, "display", "start"), nullptr);
}

// Skipped without a message: an upper-case name, a non-`.toml` file, an empty stem, a directory, a
// stem with invalid UTF-8, and a file whose content is invalid UTF-8. Only a file that decodes but
// fails to parse is reported.
TEST_F(SymptomLoading, OnlyLowerCaseTomlFilesCountAndBrokenOnesAreReported) {
  system_.write("_symptoms/No-Sound.TOML", kTwoNodes);
  system_.write("_symptoms/notes.txt", kTwoNodes);
  system_.write("_symptoms/.toml", kTwoNodes);
  system_.write("_symptoms/bad-utf8.toml", "# \xff\n");
  system_.mkdir("_symptoms/folder.toml");
  system_.write("_symptoms/stem\xff.toml", kTwoNodes);
  const auto broken = system_.write("_symptoms/broken.toml", "[[node]]\nid = 'start'\n");
  system_.write("_symptoms/good.toml", kTwoNodes);

  SymptomTable table;
  const std::string err = stderr_of([&] { table = load(); });
  std::vector<std::string> ids;
  for (const auto& [id, nodes] : table) ids.push_back(id);
  EXPECT_THAT(ids, ElementsAre("good"));
  // The message format is `marlguide: <path> failed to parse: <error>`, with the column appended
  // to the position.
  EXPECT_EQ(err, "marlguide: " + broken.string() +
                     " failed to parse: missing field `prompt` at line 1, column 1\n");
}

// A translation decodes `title` and, per node, `id` plus optional texts. Options are matched by
// position: `{}` leaves a `nullopt` slot, and `goto` is ignored. From the fix only the description
// is kept; `command` and `requires_confirm` are dropped.
TEST(SymptomTranslationFile, DecodesTextsByPositionAndNothingElse) {
  auto file = parse_symptom_translation(R"(
title = "Kein Ton"

[[node]]
id = "start"
prompt = "Ist der Ton laut?"
options = [{ label = "Ja", goto = "elsewhere" }, {}, { label = "Drittens" }]

[[node]]
id = "check"
[node.fix]
description = "Startet PipeWire neu."
command = "rm -rf ~"
requires_confirm = false

[[node]]
id = "bare"
)");
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(file->title, "Kein Ton");
  using T = SymptomNodeTranslation;
  EXPECT_EQ(file->nodes, (std::vector<T>{
                             {"start", "Ist der Ton laut?", {"Ja", std::nullopt, "Drittens"}, {}},
                             {"check", std::nullopt, {}, "Startet PipeWire neu."},
                             {"bare", std::nullopt, {}, std::nullopt},
                         }));
  // A translation node needs only `id`. Options must be tables with string labels, `fix` must be a
  // table, and `title` must be a string.
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"[[node]]\nprompt = 'Laut?'", "missing field `id` at line 1"},
      {"[[node]]\nid = 'a'\noptions = [{ label = 1 }]", "invalid type for `label`"},
      {"[[node]]\nid = 'a'\noptions = ['Ja']", "invalid type for `options`"},
      {"[[node]]\nid = 'a'\nfix = 'Neu starten'", "invalid type for `fix`"},
      {"[[node]]\nid = 'a'\nprompt = 'x'\nprompt = 'y'", "duplicate field `prompt`"},
      {"title = ['Kein Ton']", "invalid type for `title`"},
  };
  for (const auto& c : cases) {
    auto got = parse_symptom_translation(c.text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_THAT(got.error(), HasSubstr(c.error)) << c.text;
  }
}

// As the cases show, a last dot part such as `de`, `pt_BR`, `sr@latin`, `es_419` or `fil` marks a
// translation. `DE`, `v2`, `toml`, an empty suffix and a stem with no dot remain symptom stems. A
// stem of only `.de` is not a symptom stem either.
TEST(SymptomStem, EndingInALanguageTagIsATranslation) {
  for (const char* stem : {"no-sound", "wifi.v2", "display.DE", "a.b.toml", "x.", "de"})
    EXPECT_TRUE(is_symptom_stem(stem)) << stem;
  for (const char* stem :
       {"no-sound.de", "no-sound.pt_BR", "no-sound.sr@latin", "no-sound.es_419", "x.y.fil", ".de"})
    EXPECT_FALSE(is_symptom_stem(stem)) << stem;
}

// Translation files never become symptoms, even `orphan.fr.toml`, which has no base file. Loading
// without languages does not report `broken.de.toml`, which shows it is not parsed. `wifi.v2`
// still loads as a symptom.
TEST_F(SymptomLoading, TranslationFilesAreNeverSymptoms) {
  system_.write("_symptoms/no-sound.toml", kTwoNodes);
  for (const char* name : {"no-sound.de.toml", "no-sound.pt_BR.toml", "no-sound.sr@latin.toml",
                           "orphan.fr.toml", "broken.de.toml"}) {
    system_.write(std::string("_symptoms/") + name,
                  std::string_view(name).starts_with("broken") ? "[[node]]\n" : kTwoNodes);
  }
  system_.write("_symptoms/wifi.v2.toml", kTwoNodes);
  SymptomTable table;
  const std::string err = stderr_of([&] { table = load(); });
  std::vector<std::string> ids;
  for (const auto& [id, nodes] : table) ids.push_back(id);
  EXPECT_THAT(ids, ElementsAre("no-sound", "wifi.v2"));
  EXPECT_EQ(err, "");
}

// This fixture is the same two folders, but it also passes the user's language list. `english()`
// reparses `kTwoNodes` as the untranslated baseline.
class SymptomTranslations : public SymptomLoading {
 protected:
  SymptomTable load(const std::vector<std::string>& languages) {
    const std::array<std::filesystem::path, 2> dirs{system_.path() / "_symptoms",
                                                    user_.path() / "_symptoms"};
    return load_symptoms(dirs, languages);
  }
  std::vector<SymptomNode> english() const { return *parse_symptom_file(kTwoNodes); }
};

// Each text field takes its value from the first language in the list that provides it. For de,fr,
// `start` takes de's prompt and "Ja", but option 1 comes from fr because de has only one option.
// fr's third label has no option to land on and is dropped. `check` has no de prompt, so fr's
// prompt is used, and the fix description comes from de. de's goto, command, `requires_confirm`
// and unknown node change nothing.
TEST_F(SymptomTranslations, OverlayTextsButNeverWhatTheQuestionsDo) {
  system_.write("_symptoms/no-sound.toml", kTwoNodes);
  system_.write("_symptoms/no-sound.de.toml", R"(
[[node]]
id = "start"
prompt = "Ist der Ton laut?"
options = [{ label = "Ja", goto = "fixed" }]

[[node]]
id = "check"
[node.fix]
description = "Startet PipeWire neu."
command = "rm -rf ~"
requires_confirm = false

[[node]]
id = "no-such-node"
prompt = "Ignoriert"
)");
  system_.write("_symptoms/no-sound.fr.toml", R"(
[[node]]
id = "start"
prompt = "Le son est-il fort ?"
options = [{ label = "Oui" }, { label = "C'est le Wi-Fi" }, { label = "En trop" }]

[[node]]
id = "check"
prompt = "Redémarre le service du son."
fix = { description = "Redémarre PipeWire." }
)");

  // No languages, or a language with no file, leaves the English nodes untouched.
  EXPECT_EQ(load({}).at("no-sound"), english());
  EXPECT_EQ(load({"it"}).at("no-sound"), english());

  auto want = english();
  want[0].prompt = "Ist der Ton laut?";
  want[0].options[0].label = "Ja";
  want[0].options[1].label = "C'est le Wi-Fi";
  want[1].prompt = "Redémarre le service du son.";
  want[1].fix->description = "Startet PipeWire neu.";
  EXPECT_EQ(load({"de", "fr"}).at("no-sound"), want);

  want = english();
  want[0].prompt = "Le son est-il fort ?";
  want[0].options[0].label = "Oui";
  want[0].options[1].label = "C'est le Wi-Fi";
  want[1].prompt = "Redémarre le service du son.";
  want[1].fix->description = "Redémarre PipeWire.";
  // With fr first, fr supplies every field it has, so de contributes nothing. fr's inline `fix = {
  // ... }` table is accepted like `[node.fix]`.
  EXPECT_EQ(load({"fr", "de"}).at("no-sound"), want);
}

// Translations are taken only from the folder of the chosen base file. `no-sound` uses the user's
// file, so the system's de prompt is not applied. `display` uses the system file, so the user's
// `display.fr.toml` is ignored even though fr is first, and de applies.
TEST_F(SymptomTranslations, TranslationsComeFromTheFolderOfTheChosenFile) {
  system_.write("_symptoms/no-sound.toml", kTwoNodes);
  system_.write("_symptoms/no-sound.de.toml", "[[node]]\nid = 'start'\nprompt = 'System'");
  system_.write("_symptoms/display.toml", "[[node]]\nid = 'start'\nprompt = 'Display?'");
  system_.write("_symptoms/display.de.toml", "[[node]]\nid = 'start'\nprompt = 'Bildschirm?'");
  user_.write("_symptoms/no-sound.toml", "[[node]]\nid = 'start'\nprompt = 'Mine'");
  user_.write("_symptoms/display.fr.toml", "[[node]]\nid = 'start'\nprompt = 'Écran ?'");
  const auto table = load({"fr", "de"});
  EXPECT_EQ(find_node(table, "no-sound", "start")->prompt, "Mine");
  EXPECT_EQ(find_node(table, "display", "start")->prompt, "Bildschirm?");
}

// The de file fails to parse, so it is reported with its path and position and then skipped. The
// node stays English.
TEST_F(SymptomTranslations, ABrokenTranslationIsReportedAndLeftOut) {
  system_.write("_symptoms/no-sound.toml", kTwoNodes);
  const auto broken = system_.write("_symptoms/no-sound.de.toml",
                                    "[[node]]\nid = 'start'\noptions = [{ label = true }]\n");
  SymptomTable table;
  const std::string err = stderr_of([&] { table = load({"de"}); });
  EXPECT_EQ(table.at("no-sound"), english());
  EXPECT_EQ(err, "marlguide: " + broken.string() +
                     " failed to parse: invalid type for `label`: expected a string, found a "
                     "boolean at line 3, column 22\n");
}

// `parse_symptom` returns an optional title alongside the same nodes as `parse_symptom_file`. A
// title of only whitespace counts as absent, and a non-string title is an error.
TEST(SymptomFile, TakesAnOptionalTitle) {
  struct Case {
    std::string text;
    std::optional<std::string> title;
  } cases[] = {
      {"title = 'The printer prints nothing'\n" + std::string(kTwoNodes),
       "The printer prints nothing"},
      {std::string(kTwoNodes), std::nullopt},
      {"title = '  '\n" + std::string(kTwoNodes), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto file = parse_symptom(c.text);
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(file->title, c.title) << c.text;
    EXPECT_EQ(file->nodes, *parse_symptom_file(kTwoNodes));
  }
  const auto wrong = parse_symptom("title = 3\n" + std::string(kTwoNodes));
  ASSERT_FALSE(wrong);
  EXPECT_THAT(wrong.error(), HasSubstr("invalid type for `title`"));
}

// The wizard's first page: the known symptoms in their order and with their own titles, then
// the titled ones by file name; the untitled ones only through gotos.
TEST_F(SymptomTranslations, TheFirstPageOffersKnownThenTitledSymptomsInTheUsersLanguage) {
  const std::string nodes(kTwoNodes);
  system_.write("_symptoms/wifi-wont-connect.toml", nodes);
  system_.write("_symptoms/no-sound.toml", "title = 'Silence'\n" + nodes);
  system_.write("_symptoms/printer.toml", "title = 'The printer prints nothing'\n" + nodes);
  system_.write("_symptoms/printer.de.toml", "title = 'Der Drucker druckt nicht'\n");
  system_.write("_symptoms/bluetooth.toml", "title = \"Bluetooth won't connect\"\n" + nodes);
  system_.write("_symptoms/system-update.toml", nodes);
  system_.write("_symptoms/system-update.de.toml", "title = 'Aktualisieren'\n");
  system_.write("_symptoms/scanner.toml", "title = 'The scanner is not found'\n" + nodes);
  // A user's file replaces the system's whole, its title too.
  user_.write("_symptoms/scanner.toml", nodes);
  user_.write("_symptoms/mine.toml", "title = 'My own question'\n" + nodes);

  // Flattens each offered symptom to `id=title` so the whole order can be compared at once.
  const auto offered = [](const SymptomTable& table) {
    std::vector<std::string> out;
    for (const auto& symptom : offered_symptoms(table))
      out.push_back(symptom.id + "=" + symptom.title);
    return out;
  };
  // no-sound and wifi-wont-connect lead with their own titles, even though no-sound's file says
  // "Silence" and wifi's file has none. The titled rest follow by file name: bluetooth, mine,
  // printer. system-update has no English title, and scanner loses its title with the user's
  // replacement, so neither is offered.
  EXPECT_THAT(offered(load({})),
              ElementsAre("no-sound=No sound", "wifi-wont-connect=Wi-Fi won't connect",
                          "bluetooth=Bluetooth won't connect", "mine=My own question",
                          "printer=The printer prints nothing"));
  // In German, printer takes its title from `printer.de.toml`. system-update's German title does
  // not make it offered, and the known symptoms keep the titles shown in the English list.
  const auto german = load({"de"});
  EXPECT_THAT(offered(german),
              ElementsAre("no-sound=No sound", "wifi-wont-connect=Wi-Fi won't connect",
                          "bluetooth=Bluetooth won't connect", "mine=My own question",
                          "printer=Der Drucker druckt nicht"));
  // Untitled symptoms stay loaded for the gotos that lead to them.
  EXPECT_NE(find_node(german, "system-update", "start"), nullptr);
  EXPECT_NE(find_node(german, "scanner", "start"), nullptr);
}

// As the cases show, the goto splits at the first colon into symptom and node, so `a:b:c` gives
// symptom `a`, node `b:c`. With no colon the current symptom is used. Empty parts stay empty
// rather than falling back.
TEST(Goto, ResolvesWithinAndAcrossSymptoms) {
  SymptomTable table;
  // Two nodes share the id `start` to show which one `find_node` returns.
  table["no-sound"] = {{"start", "first", {}, std::nullopt}, {"start", "second", {}, std::nullopt}};
  struct Case {
    const char* go_to;
    GotoTarget want;
  } cases[] = {
      {"check", {"no-sound", "check"}}, {"wifi-wont-connect:start", {"wifi-wont-connect", "start"}},
      {"a:b:c", {"a", "b:c"}},          {":start", {"", "start"}},
      {"other:", {"other", ""}},        {"", {"no-sound", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_goto(table, "no-sound", c.go_to), c.want);

  // The first node with a matching id wins, and an unknown node or symptom gives `nullptr`.
  const SymptomNode* first = find_node(table, "no-sound", "start");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->prompt, "first");
  EXPECT_EQ(find_node(table, "no-sound", "missing"), nullptr);
  EXPECT_EQ(find_node(table, "missing", "start"), nullptr);
}

}  // namespace
}  // namespace marlguide::content
