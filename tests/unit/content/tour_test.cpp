/*
 * Tests the onboarding tour loader. `parse_tour` decodes `[[step]]` tables into `Step` values, and
 * `tour_file` picks the user path if anything exists there, otherwise the system path. `load_tour`
 * reads the chosen path, reports a parse failure on stderr and then yields no steps. With a
 * language list it overlays `title` and `body` from sibling `<name>.<lang>.toml` files, matched by
 * step id. Fields that control what a step does are never taken from a translation.
 */
#include "content/tour.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_files.hpp"

namespace marlguide::content {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::stderr_of;
using testing::TempDir;
namespace fs = std::filesystem;

// The unknown keys `name` and `extra` are ignored. The timeout accepts the largest signed 64-bit
// value, 9223372036854775807.
TEST(TourFile, DecodesEveryField) {
  auto steps = parse_tour(R"(
name = "ignored"
[[step]]
id = "welcome"
title = "Welcome"
body = "Hello"

[[step]]
id = "all"
title = "All fields"
body = "Press [Show Keybind]super + return[/Show Keybind]"
target_namespace = "waybar"
target_window_class = "kitty"
launch = "kitty"
success_event = "terminal-opened"
success_timeout_seconds = 9223372036854775807
rebind_combo = "super + return"
extra = 1
)");
  ASSERT_TRUE(steps) << steps.error();
  ASSERT_EQ(steps->size(), 2u);
  Step welcome;
  // The comma operator sets the three texts in one statement; every other field keeps its default.
  welcome.id = "welcome", welcome.title = "Welcome", welcome.body = "Hello";
  EXPECT_EQ((*steps)[0], welcome);
  // The positional order shows the `Step` field order: id, title, body, namespace, window class,
  // launch, event, timeout, rebind combo.
  EXPECT_EQ(
      (*steps)[1],
      (Step{"all", "All fields", "Press [Show Keybind]super + return[/Show Keybind]", "waybar",
            "kitty", "kitty", "terminal-opened", 9223372036854775807u, "super + return"}));
}

// Empty text, a comment, or only other tables yields no steps and no error.
TEST(TourFile, EmptyOrStepless) {
  for (const char* text : {"", "# nothing\n", "title = 'x'\n[other]\na = 1"}) {
    auto steps = parse_tour(text);
    ASSERT_TRUE(steps) << text;
    EXPECT_THAT(*steps, IsEmpty());
  }
}

// A negative timeout is an invalid value, while a string timeout is an invalid type. Both name the
// key.
TEST(TourFile, ErrorsNameTheKey) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"[[step]]\nid = 'a'\ntitle = 't'", "missing field `body`"},
      {"[[step]]\nid = 'a'\ntitle = 't'\nbody = 'b'\nsuccess_timeout_seconds = -5",
       "invalid value for `success_timeout_seconds`: expected a non-negative integer, found -5"},
      {"[[step]]\nid = 'a'\ntitle = 't'\nbody = 'b'\nsuccess_timeout_seconds = '5'",
       "invalid type for `success_timeout_seconds`"},
      {"[[step]]\nid = 'a'\ntitle = 3\nbody = 'b'", "invalid type for `title`"},
      {"[[step]]\nid = 'a'\ntitle = 't'\nbody = 'b'\nbody = 'c'", "duplicate field `body`"},
  };
  for (const auto& c : cases) {
    auto got = parse_tour(c.text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_THAT(got.error(), HasSubstr(c.error)) << c.text;
  }
}

// Its title "System" marks content that came from the system folder.
constexpr std::string_view kOneStep = "[[step]]\nid = 'a'\ntitle = 'System'\nbody = 'b'\n";

TEST(TourChoice, AnythingAtTheUserPathWins) {
  TempDir system, user;
  system.write("tours/onboarding.toml", kOneStep);
  const auto system_file = system.path() / "tours/onboarding.toml";
  const auto user_file = user.path() / "tours/onboarding.toml";

  // Nothing exists at the user path yet, so the system file is chosen and its one step loads.
  EXPECT_EQ(tour_file(system.path(), user.path()), system_file);
  ASSERT_EQ(load_tour(tour_file(system.path(), user.path())).size(), 1u);

  // A directory in the way is still the user's choice: it reads as no tour.
  user.mkdir("tours/onboarding.toml");
  EXPECT_EQ(tour_file(system.path(), user.path()), user_file);
  EXPECT_THAT(load_tour(user_file), IsEmpty());
  // The directory is removed so the next write can create a file at the same path.
  std::filesystem::remove(user_file);

  // A broken user file is reported and not replaced by the system file.
  user.write("tours/onboarding.toml", "[[step]]\nid = 'a'\n");
  // The vector starts with one step, so the `IsEmpty` check proves `load_tour` replaced it.
  std::vector<Step> steps{Step{}};
  const std::string err =
      stderr_of([&] { steps = load_tour(tour_file(system.path(), user.path())); });
  EXPECT_THAT(steps, IsEmpty());
  EXPECT_EQ(err, "marlguide: " + user_file.string() +
                     " failed to parse: missing field `title` at line 1, column 1\n");

  // A dangling link has no metadata: the system file is used.
  std::filesystem::remove(user_file);
  std::filesystem::create_symlink(user.path() / "nowhere", user_file);
  EXPECT_EQ(tour_file(system.path(), user.path()), system_file);
}

// A step translation keeps only id, title and body; `launch` and `rebind_combo` are ignored. A
// missing text becomes `nullopt`.
TEST(TourTranslationFile, DecodesIdTitleAndBodyAndNothingElse) {
  auto steps = parse_tour_translation(R"(
[[step]]
id = "welcome"
title = "Willkommen"
body = "Hallo"
launch = "ignored"
rebind_combo = "ignored"

[[step]]
id = "panel"
body = "Nur der Text"

[[step]]
id = "empty"
)");
  ASSERT_TRUE(steps) << steps.error();
  EXPECT_EQ(*steps, (std::vector<StepTranslation>{{"welcome", "Willkommen", "Hallo"},
                                                  {"panel", std::nullopt, "Nur der Text"},
                                                  {"empty", std::nullopt, std::nullopt}}));
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"[[step]]\ntitle = 'Titel'", "missing field `id` at line 1, column 1"},
      {"[[step]]\nid = 'a'\nbody = 3", "invalid type for `body`: expected a string"},
      {"step = 'a'", "invalid type for `step`"},
  };
  for (const auto& c : cases) {
    auto got = parse_tour_translation(c.text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_THAT(got.error(), HasSubstr(c.error)) << c.text;
  }
}

// Three steps: one that does everything a step can, one with texts only, one never translated.
constexpr std::string_view kThreeSteps = R"(
[[step]]
id = "press"
title = "Press the key"
body = "Press [Show Keybind]super + space[/Show Keybind]."
target_window_class = "kitty"
launch = "kitty"
success_event = "launcher-opened"
success_timeout_seconds = 30
rebind_combo = "super + space"

[[step]]
id = "panel"
title = "The panel"
body = "Look up."
target_namespace = "waybar"

[[step]]
id = "finish"
title = "Done"
body = "Bye."
)";

// Uses a single folder, and `load` passes the file path directly without going through
// `tour_file`. `SetUp` parses the English baseline once.
class TourTranslations : public ::testing::Test {
 protected:
  void SetUp() override { english_ = *parse_tour(kThreeSteps); }
  fs::path write_english() const { return dir_.write("tours/onboarding.toml", kThreeSteps); }
  std::vector<Step> load(const std::vector<std::string>& languages) const {
    return load_tour(dir_.path() / "tours/onboarding.toml", languages);
  }
  TempDir dir_;
  std::vector<Step> english_;
};

// For de,fr, `press` takes its title from de and its body from fr, because de gives no body. de's
// launch, event, timeout and combo are ignored. `panel` is all de, `finish` gets fr's body, and
// `no-such-step` matches nothing.
TEST_F(TourTranslations, OverlayTextsByIdFieldByFieldInLanguageOrder) {
  write_english();
  // A translation that tries to change what the step does changes only its texts.
  dir_.write("tours/onboarding.de.toml", R"(
[[step]]
id = "press"
title = "Drück die Taste"
target_window_class = "firefox"
launch = "rm -rf ~"
success_event = "other"
success_timeout_seconds = 1
rebind_combo = "super + q"

[[step]]
id = "panel"
title = "Die Leiste"
body = "Schau nach oben."

[[step]]
id = "no-such-step"
title = "Ignoriert"
)");
  dir_.write("tours/onboarding.fr.toml", R"(
[[step]]
id = "press"
title = "Appuie sur la touche"
body = "Appuie sur [Show Keybind]super + space[/Show Keybind]."

[[step]]
id = "finish"
body = "Salut."
)");

  EXPECT_EQ(load({}), english_);
  EXPECT_EQ(load({"it"}), english_);

  auto want = english_;
  want[0].title = "Drück die Taste";
  want[0].body = "Appuie sur [Show Keybind]super + space[/Show Keybind].";
  want[1].title = "Die Leiste";
  want[1].body = "Schau nach oben.";
  want[2].body = "Salut.";
  EXPECT_EQ(load({"de", "fr"}), want);

  // With fr first, `press` takes both texts from fr. it has no file and is skipped, and `panel`
  // still comes from de.
  want = english_;
  want[0].title = "Appuie sur la touche";
  want[0].body = "Appuie sur [Show Keybind]super + space[/Show Keybind].";
  want[1].title = "Die Leiste";
  want[1].body = "Schau nach oben.";
  want[2].body = "Salut.";
  EXPECT_EQ(load({"fr", "it", "de"}), want);
}

// A missing id in the first step drops the whole de file, including its valid `panel` title. The
// it file holds invalid UTF-8 and is left out without a message. fr then supplies the panel title,
// and only de is reported.
TEST_F(TourTranslations, ABrokenTranslationIsReportedOnceAndLeftOut) {
  write_english();
  const auto broken = dir_.write("tours/onboarding.de.toml",
                                 "[[step]]\ntitle = 'Drück die Taste'\n\n[[step]]\nid = 'panel'\n"
                                 "title = 'Die Leiste'\n");
  dir_.write("tours/onboarding.fr.toml", "[[step]]\nid = 'panel'\ntitle = 'Le panneau'\n");
  dir_.write("tours/onboarding.it.toml", "[[step]]\nid = 'panel'\ntitle = '\xff'\n");

  std::vector<Step> steps;
  const std::string err = stderr_of([&] { steps = load({"de", "it", "fr"}); });
  EXPECT_EQ(err, "marlguide: " + broken.string() +
                     " failed to parse: missing field `id` at line 1, column 1\n");
  auto want = english_;
  want[1].title = "Le panneau";
  EXPECT_EQ(steps, want);
}

// The translation must sit beside the file `tour_file` chose. Once the user has `onboarding.toml`,
// the system's de file stops applying, and only the user's de file can translate it.
TEST_F(TourTranslations, TheTranslationIsTheOneBesideTheChosenFile) {
  TempDir system, user;
  system.write("tours/onboarding.toml", kOneStep);
  system.write("tours/onboarding.de.toml", "[[step]]\nid = 'a'\ntitle = 'System auf Deutsch'\n");
  const std::vector<std::string> de{"de"};
  auto steps = load_tour(tour_file(system.path(), user.path()), de);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].title, "System auf Deutsch");

  // The user's own tour replaces the system one whole, translations included.
  user.write("tours/onboarding.toml", "[[step]]\nid = 'a'\ntitle = 'Mine'\nbody = 'b'\n");
  steps = load_tour(tour_file(system.path(), user.path()), de);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].title, "Mine");
  user.write("tours/onboarding.de.toml", "[[step]]\nid = 'a'\ntitle = 'Meine'\n");
  steps = load_tour(tour_file(system.path(), user.path()), de);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].title, "Meine");
}

// When neither path exists, the result is an empty tour with nothing printed.
TEST(TourChoice, NoFileAnywhereIsAnEmptyTourWithoutMessage) {
  const std::string err = stderr_of(
      [] { EXPECT_THAT(load_tour(tour_file("/nonexistent/a", "/nonexistent/b")), IsEmpty()); });
  EXPECT_EQ(err, "");
}

}  // namespace
}  // namespace marlguide::content
