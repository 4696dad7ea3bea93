/*
 * Tests how the content languages are worked out and where they take effect. The table tests give
 * content_languages a language name list and a messages locale directly. The fixture tests read
 * them from the process environment and locale, and they follow them into the guide, tour and
 * symptom loaders. The fixture clears LC_ALL and LC_MESSAGES and sets LANG to en_US.UTF-8, so each
 * test sets only LANGUAGE, LANG or the LC_MESSAGES locale it varies.
 */
#include "content/language.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

#include "content/guides.hpp"
#include "content/symptoms.hpp"
#include "content/tour.hpp"
#include "test_files.hpp"

namespace marlguide::content {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::ScopedEnv;
using testing::ScopedLocale;
using testing::TempDir;
using Tags = std::vector<std::string>;

// The cases pin down these rules. A messages locale of C, C.UTF-8 or POSIX gives no languages at
// all. The list stops at the first English name, C, C.UTF-8 or POSIX entry. Codesets are dropped,
// modifiers stay, and duplicates keep their first place. For example, "sr_RS.UTF-8@latin" becomes
// "sr_RS@latin", so the later "sr_RS@latin" adds nothing. Names that are not tag-shaped, such as
// "de_de" or "../etc", are skipped without ending the list.
TEST(ContentLanguages, FromLanguageNamesAndTheMessagesLocale) {
  struct Case {
    const char* what;
    Tags names;  // as g_get_language_names() gives them
    const char* messages;
    Tags want;
  } cases[] = {
      {"LANG=de_DE.UTF-8",
       {"de_DE.UTF-8", "de_DE", "de.UTF-8", "de", "C"},
       "de_DE.UTF-8",
       {"de_DE", "de"}},
      {"LANGUAGE=de under C", {"de", "C"}, "C", {}},
      {"LANGUAGE=de under C.UTF-8", {"de", "C"}, "C.UTF-8", {}},
      {"LANGUAGE=de under POSIX", {"de", "C"}, "POSIX", {}},
      {"LANGUAGE=de under en_US.UTF-8", {"de", "C"}, "en_US.UTF-8", {"de"}},
      {"LANG=en_US.UTF-8", {"en_US.UTF-8", "en_US", "en.UTF-8", "en", "C"}, "en_US.UTF-8", {}},
      {"LANGUAGE=en:de: English first", {"en", "de", "C"}, "de_DE.UTF-8", {}},
      {"LANGUAGE=de:en_GB:fr: English ends the list",
       {"de", "en_GB", "fr", "C"},
       "de_DE.UTF-8",
       {"de"}},
      {"English with a modifier", {"nl", "en@shaw", "de"}, "nl_NL.UTF-8", {"nl"}},
      {"C ends the list", {"nl", "C", "fr"}, "nl_NL.UTF-8", {"nl"}},
      {"POSIX ends the list", {"nl", "POSIX", "fr"}, "nl_NL.UTF-8", {"nl"}},
      {"C.UTF-8 ends the list", {"C.UTF-8", "de"}, "de_DE.UTF-8", {}},
      {"modifiers stay, codesets go, duplicates go",
       {"sr_RS.UTF-8@latin", "sr_RS@latin", "sr.UTF-8@latin", "sr@latin", "sr_RS.UTF-8", "sr_RS",
        "sr.UTF-8", "sr", "C"},
       "sr_RS.UTF-8@latin",
       {"sr_RS@latin", "sr@latin", "sr_RS", "sr"}},
      {"LANGUAGE=de_DE:de_DE.UTF-8:de",
       {"de_DE", "de_DE.UTF-8", "de", "C"},
       "de_DE.UTF-8",
       {"de_DE", "de"}},
      {"names that are no tag are left out",
       {"", "../etc", "De", "deutsch", "de_de", "pt_BR", "es_419", "x", "C"},
       "pt_BR.UTF-8",
       {"pt_BR", "es_419"}},
  };
  // The `what` text is streamed into the failure message, so a failing row names its own case.
  for (const auto& c : cases) EXPECT_EQ(content_languages(c.names, c.messages), c.want) << c.what;
}

// As the accepted and rejected lists show, a tag is two or three lowercase letters. It may be
// followed by an underscore and either two uppercase letters or three digits ("es_419", but not
// "de_41" or "de_4190"). It may end in one @ modifier of lowercase letters.
TEST(ContentLanguages, TagShapes) {
  for (const char* tag : {"de", "fil", "de_DE", "pt_BR", "es_419", "sr@latin", "sr_RS@latin",
                          "ca@valencia", "de_DE@euro"}) {
    EXPECT_TRUE(is_language_tag(tag)) << tag;
  }
  for (const char* text :
       {"", "d", "deut", "DE", "De", "de_", "de_D", "de_de", "de_DEU", "de_41", "de_4190", "de@",
        "de@Latin", "de.UTF-8", "de-DE", "v2", "de/x", "de_DE@latin@x"}) {
    EXPECT_FALSE(is_language_tag(text)) << text;
  }
}

// The process state as the program has it after GTK's start-up: the environment, and the
// messages locale that setlocale(LC_ALL, "") made of it.
class ProcessLanguages : public ::testing::Test {
 protected:
  // LC_ALL and LC_MESSAGES are unset so that neither overrides the values the tests set.
  ScopedEnv all_{"LC_ALL", std::nullopt};
  ScopedEnv messages_{"LC_MESSAGES", std::nullopt};
  // LANG gives an English default that a test replaces only when it has to.
  ScopedEnv lang_{"LANG", "en_US.UTF-8"};
};

// LANGUAGE wins under any messages locale except a C one. "fr_FR" also brings its bare language
// "fr" after it.
TEST_F(ProcessLanguages, FollowLanguageUnlessTheMessagesLocaleIsC) {
  ScopedEnv language("LANGUAGE", "de:fr_FR");
  {
    ScopedLocale locale(LC_MESSAGES, "en_US.UTF-8");
    EXPECT_THAT(content_languages(), ElementsAre("de", "fr_FR", "fr"));
  }
  {
    // Under a C messages locale, LANGUAGE is ignored altogether.
    ScopedLocale locale(LC_MESSAGES, "C.UTF-8");
    EXPECT_THAT(content_languages(), IsEmpty());
  }
}

TEST_F(ProcessLanguages, FollowLangWithoutLanguage) {
  // With LANGUAGE unset, LANG alone decides. "de_DE.UTF-8" yields the region tag and then the bare
  // language.
  ScopedEnv language("LANGUAGE", std::nullopt);
  ScopedEnv lang("LANG", "de_DE.UTF-8");
  ScopedLocale locale(LC_MESSAGES, "de_DE.UTF-8");
  EXPECT_THAT(content_languages(), ElementsAre("de_DE", "de"));
}

// The loaders the views call read the content in the process's languages.
TEST_F(ProcessLanguages, ReachEveryLoaderTheViewsCall) {
  // Each loader gets an English base file and a German translation. The German tour file leaves
  // out body, so only the title is checked.
  TempDir tree;
  tree.write("apps/files/meta.toml", "title = 'Files'\n[translations.de]\ntitle = 'Dateien'\n");
  tree.write("tours/onboarding.toml", "[[step]]\nid = 'a'\ntitle = 'Hello'\nbody = 'b'\n");
  tree.write("tours/onboarding.de.toml", "[[step]]\nid = 'a'\ntitle = 'Hallo'\n");
  tree.write("troubleshooting/_symptoms/no-sound.toml", "[[node]]\nid = 'start'\nprompt = 'Up?'");
  tree.write("troubleshooting/_symptoms/no-sound.de.toml",
             "[[node]]\nid = 'start'\nprompt = 'Laut?'");
  ScopedEnv system("MARLGUIDE_CONTENT_DIR", tree.path().string());
  // The user data folder points at a path nothing is written to, so only the temporary tree
  // supplies content.
  ScopedEnv data("XDG_DATA_HOME", (tree.path() / "nobody").string());
  ScopedEnv language("LANGUAGE", "de");

  // Collects one visible text from each loader, or an empty string when that loader found nothing.
  // The symptom count of "1" shows that a .de file translates its base file and does not add a
  // second symptom.
  const auto shown = [] {
    const auto guides = load_guides();
    const auto tour = load_onboarding_tour();
    const auto symptoms = load_symptoms();
    const auto* start = find_node(symptoms, "no-sound", "start");
    return Tags{guides.empty() ? "" : guides[0].meta.title, tour.empty() ? "" : tour[0].title,
                start ? start->prompt : "", std::to_string(symptoms.size())};
  };
  {
    // An English messages locale still lets LANGUAGE=de pick the German translations.
    ScopedLocale locale(LC_MESSAGES, "en_US.UTF-8");
    EXPECT_THAT(shown(), ElementsAre("Dateien", "Hallo", "Laut?", "1"));
  }
  {
    // Under C.UTF-8 the same tree shows the untranslated base texts.
    ScopedLocale locale(LC_MESSAGES, "C.UTF-8");
    EXPECT_THAT(shown(), ElementsAre("Files", "Hello", "Up?", "1"));
  }
}

}  // namespace
}  // namespace marlguide::content
