/*
 * Tests the guide library against temporary directory trees. parse_guide_meta turns meta.toml text
 * into a GuideMeta or a one-line error. load_guides walks a system root and a user root into one
 * sorted list of Guide records. guide_text picks a guide's content file from a beginner flag and a
 * language list. The GuideLibrary fixture hands each test two fresh temporary roots; tests write
 * files into them, load, and compare the "category/id" keys, titles, paths and stderr output. A
 * broken meta file is expected to cost only that guide, plus at most one stderr line.
 */
#include "content/guides.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "content/roots.hpp"
#include "test_files.hpp"

namespace marlguide::content {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::ScopedEnv;
using testing::stderr_of;
using testing::TempDir;

// The title goes between double quotes unescaped, so callers pass only titles without quotes or
// backslashes; extra lines are appended verbatim after a newline.
std::string meta(std::string_view title, std::string_view extra = "") {
  return std::format("title = \"{}\"\n{}", title, extra);
}

// Flattens guides to "category/id" strings in load order, so one ElementsAre checks both which
// guides loaded and how they were sorted.
std::vector<std::string> keys(const std::vector<Guide>& guides) {
  std::vector<std::string> out;
  for (const auto& g : guides) out.push_back(g.category + "/" + g.id);
  return out;
}

// load() passes the first directory as the system root and the second as the user root, leaving
// the language list to load_guides's default.
class GuideLibrary : public ::testing::Test {
 protected:
  std::vector<Guide> load() { return load_guides(system_.path(), user_.path()); }
  TempDir system_;
  TempDir user_;
};

// Single-quoted literal strings count as strings, and every field left out must equal its value in
// a default-constructed GuideMeta. 4294967295 is the largest estimated_minutes accepted; one more
// is rejected below. A key the reader does not know, even one holding an inline table, is ignored.
TEST(GuideMeta, DefaultsAndAllFields) {
  auto minimal = parse_guide_meta("title = 'Hi'");
  ASSERT_TRUE(minimal);
  GuideMeta want;
  want.title = "Hi";
  EXPECT_EQ(*minimal, want);

  auto full = parse_guide_meta(R"(title = "T"
difficulty = "advanced"
tags = ["a", "b"]
related = ["x/y"]
estimated_minutes = 4294967295
category = "apps"
unknown_key = { anything = 1 }
)");
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(*full,
            (GuideMeta{"T", Difficulty::Advanced, {"a", "b"}, {"x/y"}, 4294967295u, "apps", {}}));
}

// Each [translations.<lang>] table becomes one GuideTranslation keyed by the language code exactly
// as written. Keys other than title and tags are dropped. An empty table, like fr, still makes an
// entry with both fields nullopt.
TEST(GuideMeta, TranslationTables) {
  auto meta = parse_guide_meta(R"(title = "Files"
tags = ["files"]
[translations.de]
title = "Dateien"
tags = ["Dateien", "Ordner"]
summary = "unknown keys are ignored"
[translations.pt_BR]
title = "Arquivos"
[translations.fr]
)");
  ASSERT_TRUE(meta) << meta.error();
  using T = GuideTranslation;
  // Translations never replace the top-level title at parse time; picking a language happens in
  // load_guides.
  EXPECT_EQ(meta->title, "Files");
  EXPECT_EQ(meta->translations,
            (std::map<std::string, T, std::less<>>{
                {"de", T{"Dateien", std::vector<std::string>{"Dateien", "Ordner"}}},
                {"fr", T{std::nullopt, std::nullopt}},
                {"pt_BR", T{"Arquivos", std::nullopt}}}));
}

// Each text must fail with an error containing the fragment. Difficulty names are case-sensitive.
// An out-of-range integer is an invalid value, while a float is an invalid type. A repeated
// [translations.de] table counts as a duplicate field named de.
TEST(GuideMeta, RejectsBadValues) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"difficulty = 'beginner'", "missing field `title`"},
      {"title = 'a'\ndifficulty = 'expert'", "unknown variant `expert`"},
      {"title = 'a'\ndifficulty = 'Beginner'", "unknown variant `Beginner`"},
      {"title = 'a'\nestimated_minutes = -5", "invalid value for `estimated_minutes`"},
      {"title = 'a'\nestimated_minutes = 4294967296", "invalid value for `estimated_minutes`"},
      {"title = 'a'\nestimated_minutes = 1.5", "invalid type for `estimated_minutes`"},
      {"title = 1", "invalid type for `title`: expected a string, found an integer"},
      {"title = 'a'\ntags = ['x', 2]", "invalid type for `tags`"},
      {"title = 'a'\ntitle = 'b'", "duplicate field `title` at line 2"},
      {"title = 'a", "at line 1"},
      // The reader quotes the character it saw; a line break stays on the message's one line.
      {"title = i\n", "saw 'i\\n' at line 1"},
      {"title = i\x1B", "saw 'i\\x1B'"},
      {"title = 'a'\ndifficulty = \"\\n\"", "unknown variant `\\n`"},
      {"title = 'a'\ntranslations = 'de'",
       "invalid type for `translations`: expected a table, found a string at line 2"},
      {"title = 'a'\n[translations]\nde = 'Titel'",
       "invalid type for `de`: expected a table, found a string at line 3"},
      {"title = 'a'\n[translations.de]\ntitle = 1",
       "invalid type for `title`: expected a string, found an integer at line 3"},
      {"title = 'a'\n[translations.de]\ntags = 'x'", "invalid type for `tags`"},
      {"title = 'a'\n[translations.de]\ntags = ['x', 1]", "invalid type for `tags`"},
      {"title = 'a'\n[translations.de]\ntitle = 'b'\n[translations.de]\ntitle = 'c'",
       "duplicate field `de`"},
  };
  // ASSERT_FALSE stops the test before error() is read on a result that actually parsed.
  for (const auto& c : cases) {
    auto got = parse_guide_meta(c.text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_THAT(got.error(), HasSubstr(c.error)) << c.text;
  }
}

// Missing roots count as empty rather than as an error: no guides and nothing on stderr.
TEST_F(GuideLibrary, NoRootsGiveNothingSilently) {
  const std::string err = stderr_of(
      [] { EXPECT_TRUE(load_guides("/nonexistent/system", "/nonexistent/user").empty()); });
  EXPECT_EQ(err, "");
}

// A guide is a category directory holding a meta.toml file. These are skipped: directories without
// one, _symptoms in any category, loose files at either level, a meta.toml that is a directory,
// and one that is not UTF-8. Of these only the parse failure is reported. Unknown keys and tables
// still load.
TEST_F(GuideLibrary, SkipsNonGuidesAndReportsBrokenMeta) {
  system_.write("getting-started/welcome/meta.toml", meta("Welcome"));
  system_.write("getting-started/no-meta/content.md", "text only");
  system_.write("troubleshooting/_symptoms/meta.toml", meta("Not a guide"));
  system_.write("apps/_symptoms/meta.toml", meta("Not a guide either"));
  system_.write("tours/onboarding.toml", "[[step]]\n");
  system_.write("stray-file", "x");
  system_.write("apps/stray-file", "x");
  system_.write("apps/bad-utf8/meta.toml", "title = \"\xff\"");
  system_.mkdir("apps/meta-is-dir/meta.toml");
  const auto broken = system_.write("apps/expert/meta.toml", meta("E", "difficulty = 'expert'"));
  system_.write("apps/extra-keys/meta.toml", meta("Extra", "colour = 'blue'\n[more]\nx = 1"));

  std::vector<Guide> guides;
  const std::string err = stderr_of([&] { guides = load(); });
  EXPECT_THAT(keys(guides), ElementsAre("getting-started/welcome", "apps/extra-keys"));
  // Exactly one line, naming the full path of the one file that was read but failed to parse.
  EXPECT_EQ(err, "marlguide: " + broken.string() + " failed to parse, skipping\n");
}

// Guides are keyed by category/id after the meta's category override. A user guide with the same
// key replaces the system guide outright, text included. The user tour's meta moves it to
// apps/tour, so the system getting-started/tour survives beside it.
TEST_F(GuideLibrary, UserGuideReplacesSystemGuideByResolvedKey) {
  system_.write("getting-started/welcome/meta.toml", meta("System welcome"));
  system_.write("getting-started/welcome/content.md", "system text");
  system_.write("getting-started/tour/meta.toml", meta("System tour"));
  user_.write("getting-started/welcome/meta.toml", meta("User welcome"));
  user_.write("getting-started/welcome/content.md", "user text");
  // Same directory, but its meta moves it to another category: both stay.
  user_.write("getting-started/tour/meta.toml", meta("User tour", "category = 'apps'"));

  const auto guides = load();
  // getting-started ranks before apps, and within it "tour" sorts before "welcome".
  ASSERT_THAT(keys(guides),
              ElementsAre("getting-started/tour", "getting-started/welcome", "apps/tour"));
  EXPECT_EQ(guides[0].meta.title, "System tour");
  EXPECT_EQ(guides[1].meta.title, "User welcome");
  EXPECT_EQ(guide_text(guides[1], false), "user text");
  EXPECT_EQ(guides[2].meta.title, "User tour");
  // path is the guide's directory in the root it came from, not a path under its resolved
  // category.
  EXPECT_EQ(guides[2].path, user_.path() / "getting-started/tour");
}

// A user meta that fails to parse neither hides nor replaces the system guide in the same
// directory; the failure is still reported.
TEST_F(GuideLibrary, BrokenUserGuideLeavesSystemGuide) {
  system_.write("apps/files/meta.toml", meta("Files"));
  user_.write("apps/files/meta.toml", "title = ");
  std::vector<Guide> guides;
  const std::string err = stderr_of([&] { guides = load(); });
  ASSERT_EQ(guides.size(), 1u);
  EXPECT_EQ(guides[0].path, system_.path() / "apps/files");
  EXPECT_THAT(err, HasSubstr("failed to parse, skipping"));
}

// Known categories come in a fixed rank: getting-started, daily-use, customization, apps,
// troubleshooting, advanced. Every other category follows them. Ties sort by category, then id, as
// raw bytes. So "B-upper" (0x42) precedes "a-guide" (0x61), and the unranked "Advanced" precedes
// "zeta".
TEST_F(GuideLibrary, OrdersByRankThenCategoryThenIdBytes) {
  for (const char* key :
       {"zeta/a", "apps/b-guide", "apps/a-guide", "getting-started/z", "Advanced/a", "advanced/a",
        "daily-use/a", "troubleshooting/a", "customization/a", "apps/B-upper"}) {
    system_.write(std::string(key) + "/meta.toml", meta("Title"));
  }
  EXPECT_THAT(keys(load()), ElementsAre("getting-started/z", "daily-use/a", "customization/a",
                                        "apps/B-upper", "apps/a-guide", "apps/b-guide",
                                        "troubleshooting/a", "advanced/a", "Advanced/a", "zeta/a"));
}

// Directory symlinks are followed, so the linked tree loads twice, once under apps and once under
// real. A directory name that is not UTF-8 still loads, with its bad byte replaced by the Unicode
// replacement character in the id.
TEST_F(GuideLibrary, FollowsSymlinksAndRepairsNames) {
  system_.write("real/guide/meta.toml", meta("Linked"));
  std::filesystem::create_directory_symlink(system_.path() / "real", system_.path() / "apps");
  system_.write("misc/caf\xe9/meta.toml", meta("Latin-1 name"));
  const auto got = keys(load());
  EXPECT_THAT(got, ElementsAre("apps/guide", "misc/caf\xef\xbf\xbd", "real/guide"));
}

// With beginner set, content.beginner.md is read first. It falls back to content.md when missing
// or not UTF-8, and to an empty string when neither file is usable. Without beginner, the beginner
// file is never read.
TEST_F(GuideLibrary, TextFallsBackFromBeginnerToNormalToEmpty) {
  system_.write("apps/both/meta.toml", meta("Both"));
  system_.write("apps/both/content.md", "normal");
  system_.write("apps/both/content.beginner.md", "simple");
  system_.write("apps/normal-only/meta.toml", meta("Normal only"));
  system_.write("apps/normal-only/content.md", "normal");
  system_.write("apps/neither/meta.toml", meta("Neither"));
  system_.write("apps/bad-beginner/meta.toml", meta("Bad"));
  system_.write("apps/bad-beginner/content.md", "normal");
  system_.write("apps/bad-beginner/content.beginner.md", "\xc3");

  const auto guides = load();
  ASSERT_THAT(keys(guides),
              ElementsAre("apps/bad-beginner", "apps/both", "apps/neither", "apps/normal-only"));
  EXPECT_EQ(guide_text(guides[0], true), "normal");
  EXPECT_EQ(guide_text(guides[1], true), "simple");
  EXPECT_EQ(guide_text(guides[1], false), "normal");
  EXPECT_EQ(guide_text(guides[2], true), "");
  EXPECT_EQ(guide_text(guides[3], true), "normal");
}

// Title and tags are resolved separately, each from the first listed language whose translation
// has that field, else the untranslated value. With {fr, de}, fr has a title but no tags, so the
// result is Fichiers with the de tags. Codes match exactly: de_AT does not fall back to de.
TEST_F(GuideLibrary, TitleAndTagsAreEachThoseOfTheFirstLanguageThatHasThem) {
  system_.write("apps/files/meta.toml", R"(title = "Files"
tags = ["files", "folders"]
[translations.de]
title = "Dateien"
tags = ["Dateien", "Ordner"]
[translations.fr]
title = "Fichiers"
)");
  struct Case {
    std::vector<std::string> languages;
    const char* title;
    std::vector<std::string> tags;
  } cases[] = {
      {{}, "Files", {"files", "folders"}},
      {{"de"}, "Dateien", {"Dateien", "Ordner"}},
      {{"fr", "de"}, "Fichiers", {"Dateien", "Ordner"}},
      {{"fr"}, "Fichiers", {"files", "folders"}},
      {{"it", "de_AT"}, "Files", {"files", "folders"}},
  };
  for (const auto& c : cases) {
    const auto guides = load_guides(system_.path(), user_.path(), c.languages);
    ASSERT_EQ(guides.size(), 1u);
    EXPECT_EQ(guides[0].meta.title, c.title) << ::testing::PrintToString(c.languages);
    EXPECT_EQ(guides[0].meta.tags, c.tags) << ::testing::PrintToString(c.languages);
  }
}

// A badly typed field inside a translation table fails the whole meta even when no language is
// asked for. The guide is then skipped and reported like any other parse failure.
TEST_F(GuideLibrary, BrokenTranslationTableIsReportedAsABrokenMeta) {
  system_.write("apps/files/meta.toml", meta("Files"));
  const auto broken =
      system_.write("apps/broken/meta.toml", meta("Broken", "[translations.de]\ntags = 'x'\n"));
  std::vector<Guide> guides;
  const std::string err =
      stderr_of([&] { guides = load_guides(system_.path(), user_.path(), {}); });
  EXPECT_THAT(keys(guides), ElementsAre("apps/files"));
  EXPECT_EQ(err, "marlguide: " + broken.string() + " failed to parse, skipping\n");
}

// Files are named content[.beginner][.<lang>].md. For each language in order, its beginner text
// (when beginner is set) and then its plain text are tried before the next language. The
// untranslated files come last in the same order. A file that is not UTF-8 counts as absent, so
// {"it"} gives en.
TEST_F(GuideLibrary, TextInTheFirstLanguageThatHasOneBeginnerTextFirst) {
  system_.write("apps/all/meta.toml", meta("All"));
  system_.write("apps/all/content.md", "en");
  system_.write("apps/all/content.beginner.md", "en simple");
  system_.write("apps/all/content.de.md", "de");
  system_.write("apps/all/content.beginner.de.md", "de simple");
  system_.write("apps/all/content.fr.md", "fr");
  system_.write("apps/all/content.beginner.pt_BR.md", "pt simple");
  system_.write("apps/all/content.it.md", "\xc3");  // not UTF-8: as if missing
  system_.write("apps/english/meta.toml", meta("English only"));
  system_.write("apps/english/content.md", "en");
  system_.write("apps/english/content.beginner.md", "en simple");
  struct Case {
    const char* guide;
    std::vector<std::string> languages;
    bool beginner;
    const char* want;
  } cases[] = {
      {"apps/all", {}, false, "en"},
      {"apps/all", {}, true, "en simple"},
      {"apps/all", {"de"}, false, "de"},
      {"apps/all", {"de"}, true, "de simple"},
      // A language's plain text comes before the beginner text of a later language.
      {"apps/all", {"fr", "de"}, true, "fr"},
      {"apps/all", {"pt_BR", "de"}, false, "de"},
      {"apps/all", {"pt_BR", "de"}, true, "pt simple"},
      {"apps/all", {"it"}, false, "en"},
      {"apps/all", {"it", "fr"}, false, "fr"},
      {"apps/all", {"es"}, true, "en simple"},
      {"apps/english", {"de"}, false, "en"},
      {"apps/english", {"de"}, true, "en simple"},
  };
  for (const auto& c : cases) {
    const auto guides = load_guides(system_.path(), user_.path(), c.languages);
    const auto it = std::ranges::find_if(
        guides, [&](const Guide& g) { return g.category + "/" + g.id == c.guide; });
    ASSERT_NE(it, guides.end());
    EXPECT_EQ(guide_text(*it, c.beginner), c.want)
        << c.guide << " " << ::testing::PrintToString(c.languages) << " beginner " << c.beginner;
  }
}

// A replacing user guide brings only its own files. The system's de title and content.de.md are
// never consulted, so asking for de gives the user's untranslated title and text.
TEST_F(GuideLibrary, AUserGuideBringsItsOwnTranslations) {
  system_.write("apps/files/meta.toml", meta("Files", "[translations.de]\ntitle = 'Dateien'\n"));
  system_.write("apps/files/content.de.md", "system de");
  user_.write("apps/files/meta.toml", meta("My files"));
  user_.write("apps/files/content.md", "user en");
  const std::vector<std::string> de{"de"};
  const auto guides = load_guides(system_.path(), user_.path(), de);
  ASSERT_EQ(guides.size(), 1u);
  EXPECT_EQ(guides[0].meta.title, "My files");
  EXPECT_EQ(guide_text(guides[0], false), "user en");
}

// The user root is $XDG_DATA_HOME/marlguide/content only when XDG_DATA_HOME is an absolute path in
// valid UTF-8. Otherwise it is $HOME/.local/share/marlguide/content. An unset or non-UTF-8 HOME
// becomes /root, an empty HOME gives a relative path, and a relative HOME is used as is.
TEST(ContentRoots, UserRootFollowsTheEnvironment) {
  struct Case {
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    const char* want;
  } cases[] = {
      {"/data", "/home/u", "/data/marlguide/content"},
      {"relative/dir", "/home/u", "/home/u/.local/share/marlguide/content"},
      {"", "/home/u", "/home/u/.local/share/marlguide/content"},
      {"/bad\xff", "/home/u", "/home/u/.local/share/marlguide/content"},
      {std::nullopt, std::nullopt, "/root/.local/share/marlguide/content"},
      {"relative/dir", std::nullopt, "/root/.local/share/marlguide/content"},
      {std::nullopt, "/home/\xff", "/root/.local/share/marlguide/content"},
      {std::nullopt, "", ".local/share/marlguide/content"},
      {std::nullopt, "rel", "rel/.local/share/marlguide/content"},
  };
  for (const auto& c : cases) {
    // A nullopt value means the variable is unset for this case.
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(user_content_dir(), std::filesystem::path(c.want))
        << c.xdg.value_or("(unset)") << " " << c.home.value_or("(unset)");
  }
}

// MARLGUIDE_CONTENT_DIR replaces the system root only when it is set and not empty. XDG_DATA_HOME
// points at a directory that does not exist, so no real user guides join the argument-free load.
TEST(ContentRoots, SystemRootCanBeMovedForTests) {
  {
    ScopedEnv moved("MARLGUIDE_CONTENT_DIR", std::nullopt);
    EXPECT_EQ(system_content_dir(), "/usr/share/marlguide/content");
  }
  {
    ScopedEnv moved("MARLGUIDE_CONTENT_DIR", "");
    EXPECT_EQ(system_content_dir(), "/usr/share/marlguide/content");
  }
  TempDir tree;
  tree.write("apps/files/meta.toml", meta("Files"));
  ScopedEnv moved("MARLGUIDE_CONTENT_DIR", tree.path().string());
  ScopedEnv data("XDG_DATA_HOME", (tree.path() / "nobody").string());
  // Called with no arguments, load_guides reads from system_content_dir() and user_content_dir().
  EXPECT_THAT(keys(load_guides()), ElementsAre("apps/files"));
}

}  // namespace
}  // namespace marlguide::content
