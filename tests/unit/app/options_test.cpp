/*
 * Table-driven checks of the command-line parser and the helpers around it. Each ParseCase lists
 * arguments and the Options they must give, built from the defaults by with(). The parameterised
 * test puts a program-name slot in front before calling parse_options. The cases fix the grammar:
 * only exact long options count, a value option consumes the next argument whatever it says, a
 * rejected number keeps the earlier value, and a missing or undecodable text value leaves the
 * field at its default. Further tests cover wants_own_process, the screenshot request and its exit
 * on a missing output, early_answer's choice among help, version and search, and the help and
 * version texts.
 */
#include "app/options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marlguide::app {
namespace {

// One row of the parser table; name becomes the gtest parameter name, so each must be unique and
// made only of letters, digits and underscores.
struct ParseCase {
  const char* name;
  std::vector<std::string> args;  // without the program name
  // Compared whole against the parse result, so every field a case does not set must keep its
  // default.
  Options expected;
};

// Starts from default Options and applies the lambda, so a case names only what changes;
// with([](Options& o) { o.width = 800; }) gives the defaults with width 800.
Options with(auto&& change) {
  Options o;
  change(o);
  return o;
}

// Shared input for the cases where an argument or value the parser cannot take as text must be
// skipped or leave its field empty.
const std::string kBadUtf8 = "\xff\xfe";

// Returned by value for ValuesIn; the rows run from numbers through text values to flags and the
// forms that are ignored.
std::vector<ParseCase> parse_cases() {
  return {
      {"empty", {}, Options{}},
      {"program_name_is_skipped_even_if_it_looks_like_an_option", {}, Options{}},
      {"width_and_height", {"--width", "800", "--height", "600"}, with([](Options& o) {
         o.width = 800, o.height = 600;
       })},
      {"plus_sign_allowed", {"--width", "+800"}, with([](Options& o) { o.width = 800; })},
      {"minus_keeps_previous", {"--width", "-800"}, Options{}},
      {"overflow_keeps_previous", {"--width", "4294967296"}, Options{}},
      {"max_u32", {"--height", "4294967295"}, with([](Options& o) { o.height = 4294967295u; })},
      {"exponent_keeps_previous", {"--width", "8e2"}, Options{}},
      {"double_plus_keeps_previous", {"--width", "++8"}, Options{}},
      {"lone_plus_keeps_previous", {"--width", "+"}, Options{}},
      {"space_keeps_previous", {"--width", " 8"}, Options{}},
      {"empty_value_keeps_previous", {"--width", ""}, Options{}},
      {"bad_number_is_still_consumed", {"--width", "x", "--autostart"}, with([](Options& o) {
         // The x is consumed as the width value and rejected, yet --autostart after it is still
         // read as a flag, so consuming the value does not depend on parsing it.
         o.autostart = true;
       })},
      {"option_as_width_value_is_consumed", {"--width", "--onboard"}, Options{}},
      {"bad_utf8_width_keeps_previous", {"--width", kBadUtf8}, Options{}},
      {"trailing_width_without_value", {"--width", "800", "--width"}, with([](Options& o) {
         // The trailing --width has nothing after it, so the 800 from the first one stays.
         o.width = 800;
       })},
      {"last_width_wins", {"--width", "800", "--width", "1024"}, with([](Options& o) {
         o.width = 1024;
       })},
      {"bad_second_width_keeps_first", {"--width", "800", "--width", "abc"}, with([](Options& o) {
         // abc fails to parse, so width stays at the earlier 800 rather than going back to the
         // default.
         o.width = 800;
       })},
      {"output_without_value_clears_earlier", {"--output", "a", "--output"}, Options{}},
      {"output_value_may_look_like_option", {"--output", "--screenshot"}, with([](Options& o) {
         // --output takes the next argument as it is, so --screenshot becomes a path here and does
         // not start a screenshot.
         o.output = "--screenshot";
       })},
      {"bad_utf8_value_clears_field", {"--suggest", "x", "--suggest", kBadUtf8}, Options{}},
      {"ask_and_search_take_any_text",
       {"--ask", "how do I --help", "--search", "super+q"},
       with([](Options& o) {
         // Query values are stored literally, even when they contain an option name or a plus
         // sign.
         o.ask = "how do I --help";
         o.search = "super+q";
       })},
      {"bad_utf8_query_is_no_query", {"--ask", kBadUtf8, "--search", kBadUtf8}, Options{}},
      {"empty_query_is_a_query", {"--search", ""}, with([](Options& o) { o.search = ""; })},
      {"text_values",
       {"--screenshot", "home", "--output", "/tmp/a.png", "--suggest", "monitor-setup",
        "--tour-event", "opened-terminal"},
       with([](Options& o) {
         o.screenshot = "home", o.output = "/tmp/a.png", o.suggest = "monitor-setup",
         o.tour_event = "opened-terminal";
       })},
      {"utf8_value_kept", {"--tour-event", "grüße"}, with([](Options& o) {
         // Valid non-ASCII text is kept byte for byte.
         o.tour_event = "grüße";
       })},
      {"empty_text_value_is_present", {"--output", ""}, with([](Options& o) { o.output = ""; })},
      {"flags", {"--onboard", "--autostart"}, with([](Options& o) {
         o.onboard = o.autostart = true;
       })},
      {"flags_take_no_value", {"--onboard", "800"}, with([](Options& o) { o.onboard = true; })},
      {"equals_form_ignored", {"--screenshot=home", "--width=5"}, Options{}},
      {"short_and_abbreviated_forms_ignored", {"-w", "5", "--wid", "5", "--ONBOARD"}, Options{}},
      {"positional_and_unknown_ignored", {"help", "--help", "--verbose", "3"}, Options{}},
      {"bad_utf8_argument_ignored", {kBadUtf8, "--autostart"}, with([](Options& o) {
         // The undecodable argument is skipped alone and does not consume the --autostart after
         // it.
         o.autostart = true;
       })},
      {"suggest_consumes_screenshot", {"--suggest", "--screenshot"}, with([](Options& o) {
         // --suggest consumes --screenshot as its value, so no screenshot is set;
         // wants_own_process below still counts the bare word.
         o.suggest = "--screenshot";
       })},
  };
}

// The fixture only carries the ParseCase parameter.
class ParseOptions : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseOptions, MatchesGrammar) {
  const ParseCase& c = GetParam();
  std::vector<std::string_view> args{"--onboard"};  // the program name is never an option
  // The case arguments come after the slot, so the parser must skip index 0; otherwise --onboard
  // would turn on onboard in every case.
  for (const auto& a : c.args) args.emplace_back(a);
  // Comparing whole Options values needs an equality operator on Options.
  EXPECT_EQ(parse_options(args), c.expected);
}

// The case name becomes the test name, so a failure reports e.g.
// Table/ParseOptions.MatchesGrammar/max_u32 instead of an index.
INSTANTIATE_TEST_SUITE_P(Table, ParseOptions, testing::ValuesIn(parse_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// wants_own_process looks at every argument, the program name included, and matches only the exact
// text --screenshot, even where it is another option's value.
TEST(WantsOwnProcess, OnlyAnExactScreenshotArgument) {
  using V = std::vector<std::string_view>;
  EXPECT_TRUE(wants_own_process(V{"marlguide", "--screenshot", "home"}));
  // Here --screenshot is the value of --suggest, yet it still counts, unlike in parse_options.
  EXPECT_TRUE(wants_own_process(V{"marlguide", "--suggest", "--screenshot"}));
  EXPECT_TRUE(wants_own_process(V{"--screenshot"}));  // even as the program name
  EXPECT_FALSE(wants_own_process(V{"marlguide", "--screenshot=home"}));
  EXPECT_FALSE(wants_own_process(V{"marlguide", "--screenshots"}));
  EXPECT_FALSE(wants_own_process(V{"marlguide", "--Screenshot", "-screenshot"}));
  EXPECT_FALSE(wants_own_process(V{"marlguide"}));
}

// An output with no screenshot view asks for nothing: the check gives None and no request is
// built.
TEST(ScreenshotRequest, AbsentWithoutScreenshot) {
  Options o;
  o.output = "/tmp/x.png";
  EXPECT_EQ(check_screenshot(o), ScreenshotCheck::None);
  EXPECT_EQ(screenshot_request(o), std::nullopt);
}

TEST(ScreenshotRequest, CopiesViewOutputAndSize) {
  const std::vector<std::string_view> args{"marlguide", "--screenshot", "learn",
                                           "--output",  "/tmp/l.png",   "--width",
                                           "800",       "--height",     "600"};
  // The parsed view, output, width and height go straight into the request fields in that order.
  const Options o = parse_options(args);
  EXPECT_EQ(check_screenshot(o), ScreenshotCheck::Ready);
  EXPECT_EQ(screenshot_request(o), (ScreenshotRequest{"learn", "/tmp/l.png", 800, 600}));
}

// Without --width or --height the request is 1920 by 1080, and the order of --output and
// --screenshot does not matter.
TEST(ScreenshotRequest, DefaultSizeIsFullHd) {
  const std::vector<std::string_view> args{"marlguide", "--output", "o.png", "--screenshot", "ask"};
  EXPECT_EQ(screenshot_request(parse_options(args)),
            (ScreenshotRequest{"ask", "o.png", 1920, 1080}));
}

// The DeathTest suffix makes gtest run this before the other tests because screenshot_request ends
// the process; the regex requires exit code 1 and exactly one message line on standard error.
TEST(ScreenshotRequestDeathTest, MissingOutputExitsWithMessage) {
  Options o;
  o.screenshot = "home";
  EXPECT_EQ(check_screenshot(o), ScreenshotCheck::MissingOutput);
  EXPECT_EXIT(screenshot_request(o), testing::ExitedWithCode(1),
              "^marlguide: --screenshot requires --output\n$");
}

// Each option that takes a value consumes the next argument, so only a help, version or search in
// option position counts, and the first one decides: --version before --help gives Version, and
// --output --version --help gives Help.
TEST(EarlyAnswer, HelpAndVersionAreFoundOutsideOtherOptionsValues) {
  const struct {
    std::vector<std::string_view> args;  // the program name first
    EarlyAnswer answer;
  } cases[] = {
      {{"marlguide", "--help"}, EarlyAnswer::Help},
      {{"marlguide", "--version"}, EarlyAnswer::Version},
      {{"marlguide", "--autostart", "--version", "--help"}, EarlyAnswer::Version},
      {{"marlguide", "--onboard", "--help"}, EarlyAnswer::Help},
      // The value of another option, whatever it says.
      {{"marlguide", "--tour-event", "--help"}, EarlyAnswer::None},
      {{"marlguide", "--output", "--version", "--help"}, EarlyAnswer::Help},
      {{"marlguide", "--width", "--help"}, EarlyAnswer::None},
      // A search is printed, not forwarded; a query is a value like any other.
      {{"marlguide", "--search", "wifi"}, EarlyAnswer::Search},
      {{"marlguide", "--search"}, EarlyAnswer::Search},
      {{"marlguide", "--search", "--help"}, EarlyAnswer::Search},
      {{"marlguide", "--ask", "--search", "--help"}, EarlyAnswer::Help},
      {{"marlguide", "--ask", "--help"}, EarlyAnswer::None},
      {{"marlguide", "--tour-event", "--search"}, EarlyAnswer::None},
      // Only the exact words; other unknown arguments stay ignored.
      {{"marlguide", "-h"}, EarlyAnswer::None},
      {{"marlguide", "--HELP", "--versions", "help"}, EarlyAnswer::None},
      {{"--help"}, EarlyAnswer::None},  // the program name is not an argument
      {{"marlguide"}, EarlyAnswer::None},
  };
  for (const auto& c : cases) {
    // PrintToString puts the argument list in the failure message, since these cases have no
    // names.
    EXPECT_EQ(early_answer(c.args), c.answer) << ::testing::PrintToString(c.args);
  }
}

// Each option must start exactly one line indented by two spaces; counting every hit of a newline,
// two spaces and the option catches a missing option as well as a duplicate.
TEST(EarlyAnswer, HelpNamesEveryOptionOnItsOwnLine) {
  const std::string help = help_text();
  for (const char* option :
       {"--onboard", "--autostart", "--suggest", "--tour-event", "--ask", "--search",
        "--screenshot", "--output", "--width", "--height", "--help", "--version"}) {
    std::size_t lines = 0;
    // Searching again from at + 1 moves past each hit so that none is counted twice.
    for (std::size_t at = help.find(std::string("\n  ") + option); at != std::string::npos;
         at = help.find(std::string("\n  ") + option, at + 1))
      ++lines;
    EXPECT_EQ(lines, 1u) << option;
  }
  // Both texts end in a newline, and the version text begins with the program name and a space.
  EXPECT_TRUE(help.ends_with("\n"));
  EXPECT_TRUE(version_text().starts_with("marlguide "));
  EXPECT_TRUE(version_text().ends_with("\n"));
}

}  // namespace
}  // namespace marlguide::app
