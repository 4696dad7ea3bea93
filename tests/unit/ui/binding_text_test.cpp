/*
 * Three text helpers are checked here. temporary_binding turns a typed combination and an exec
 * dispatcher into keys plus the program to run. binding_conflict names the existing binding that a
 * combination would clash with. result_position reads a row's name as an index below a bound.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ui/ask_view.hpp"
#include "ui/keybind_viewer.hpp"

namespace marlguide::ui {
namespace {

TEST(TemporaryBinding, KeysFromTheEntryAndTheProgramOfTheDispatcher) {
  using services::KeyCombo;
  const struct {
    const char* entry;
    std::optional<KeyCombo> combo;
  } cases[] = {
      {"super+shift+u", KeyCombo{{"SUPER", "SHIFT"}, "U"}},
      {"  super + shift + u  ", KeyCombo{{"SUPER", "SHIFT"}, "U"}},
      {"Super + Return", KeyCombo{{"SUPER"}, "Return"}},
      {"F1", KeyCombo{{}, "F1"}},
      {"   ", std::nullopt},
      {"", std::nullopt},
      {"\t\u3000\n", std::nullopt},
      {"+", std::nullopt},
      {" + + ", std::nullopt},
  };
  // Every entry gets the same "exec,firefox", so the command is "firefox" whenever the entry holds
  // a key; entries made only of whitespace (the ideographic space included) or of plus signs give
  // nothing.
  for (const auto& c : cases) {
    const auto got = temporary_binding(c.entry, "exec,firefox");
    EXPECT_EQ(got, c.combo ? std::optional(TemporaryBinding{*c.combo, "firefox"}) : std::nullopt)
        << '"' << c.entry << '"';
  }
  // Only the first comma separates the dispatcher, so the command keeps its own commas.
  EXPECT_EQ(temporary_binding("super + e", "exec,sh -c 'a, b'")->command, "sh -c 'a, b'");
  EXPECT_FALSE(temporary_binding("super + e", "workspace,2").has_value());
  EXPECT_FALSE(temporary_binding("super + e", "exec,").has_value());
}

TEST(TemporaryBinding, ACombinationAlreadyBoundIsNamed) {
  // The first binding has no dispatcher and the second has one; a clash is named either way.
  const std::vector<content::Keybind> all = {
      {"super + q", "Close the focused window", "", std::nullopt, std::nullopt},
      {"super + shift + u", "Leave a mark", "", std::nullopt, "exec,touch x"},
  };
  const struct {
    const char* entry;
    std::optional<std::string> note;
  } cases[] = {
      {"super + q", "super + q is already: Close the focused window"},
      {"SUPER+Q", "super + q is already: Close the focused window"},
      {"win + q", "super + q is already: Close the focused window"},
      {"shift + super + u", "super + shift + u is already: Leave a mark"},
      {"super + w", std::nullopt},
      {"ctrl + q", std::nullopt},
      {"q", std::nullopt},
      {"", std::nullopt},
  };
  // Case, modifier order and the "win" synonym do not matter, and the note uses the stored
  // combination's text; "q" and "ctrl + q" differ in modifiers, so they clash with nothing.
  for (const auto& c : cases) EXPECT_EQ(binding_conflict(c.entry, all), c.note) << c.entry;
}

TEST(ResultPosition, DecimalPositionsInsideTheIndex) {
  const struct {
    const char* name;
    std::optional<std::size_t> position;
  } cases[] = {
      {"0", 0},
      {"41", 41},
      {"+7", 7},
      {"007", 7},
      {"42", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"++1", std::nullopt},
      {"-1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1x", std::nullopt},
      {"GtkListBoxRow", std::nullopt},
      {"18446744073709551616", std::nullopt},
  };
  // Only decimal digits with at most one leading '+' are read, and the value must be below 42;
  // spaces, a '-' or trailing letters reject the name, and a number too big for size_t does too.
  for (const auto& c : cases) EXPECT_EQ(result_position(c.name, 42), c.position) << c.name;
  // The largest 64-bit value parses but is not below 42.
  EXPECT_EQ(result_position("18446744073709551615", 42), std::nullopt);
  // A bound of 0 admits no position at all, not even "0".
  EXPECT_EQ(result_position("0", 0), std::nullopt);
}

}  // namespace
}  // namespace marlguide::ui
