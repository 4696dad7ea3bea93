// The live binding list read from small hyprctl scripts: every way hyprctl can fail gives no
// list at all, silently, and the answer always arrives through the main loop.

#include "services/hyprctl_async.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <format>
#include <optional>

#include "fake_programs.hpp"

namespace marlguide::services {
namespace {

using namespace std::chrono_literals;

// Each test installs its own hyprctl script through program(), so query_binds runs that script;
// empty_path() is used to leave no hyprctl to find at all.
class QueryBinds : public testing::FakePrograms {
 protected:
  // Asks, and runs the main loop until the answer came or `limit` passed.
  std::optional<std::optional<std::vector<Bind>>> ask(std::chrono::milliseconds limit = 5s) {
    // The outer optional stays empty if no answer arrived before `limit`, while the inner nullopt
    // is the answer "no list", so the tests can tell silence apart from a failure that was
    // reported.
    std::optional<std::optional<std::vector<Bind>>> got;
    query_binds([&](std::optional<std::vector<Bind>> binds) { got = std::move(binds); });
    // Checked before any loop iteration: an answer given during query_binds itself would already
    // be set here and fail this check.
    EXPECT_FALSE(got.has_value()) << "answered before the loop ran";
    // g_main_context_iteration with TRUE may block until some source is ready, so the deadline is
    // only checked between events.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!got && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, TRUE);
    return got;
  }
};

// One bind object whose description "Files" is read back by the first test; the other cases wrap
// it in failing runs.
constexpr const char* kList =
    R"([{"modmask": 64, "key": "E", "submap": "", "dispatcher": "__lua", "description": "Files"}])";

TEST_F(QueryBinds, ReadsTheListHyprctlPrints) {
  // The script exits 3 unless its arguments are exactly "-j binds", so any other call fails; the
  // line on standard error checks that only standard output is parsed.
  program("hyprctl", std::format("[ \"$*\" = '-j binds' ] || exit 3\necho '{}'\n"
                                 "echo 'a warning on the error stream' >&2",
                                 kList));
  const auto got = ask();
  ASSERT_TRUE(got.has_value());
  ASSERT_TRUE(got->has_value()) << "standard error is not part of the answer";
  ASSERT_EQ((*got)->size(), 1u);
  EXPECT_EQ((**got)[0].description, "Files");
}

TEST_F(QueryBinds, EveryFailureIsNoListAtAll) {
  const struct {
    const char* what;
    std::string script;
  } cases[] = {
      {"a list, but a failed run", std::format("echo '{}'\nexit 1", kList)},
      {"Hyprland's refusal", "echo 'unknown request'"},
      {"a list with text after it", std::format("echo '{} ok'", kList)},
      {"nothing", "exit 0"},
      {"killed by a signal", "kill -9 $$"},
  };
  // Each case replaces the script; every one must still answer, and the answer must be "no list".
  for (const auto& c : cases) {
    program("hyprctl", c.script);
    const auto got = ask();
    ASSERT_TRUE(got.has_value()) << c.what;
    EXPECT_FALSE(got->has_value()) << c.what;
  }
  // With no hyprctl at all, the failed start must still come back as an answer through the main
  // loop.
  empty_path();
  const auto missing = ask();
  ASSERT_TRUE(missing.has_value());
  EXPECT_FALSE(missing->has_value()) << "no hyprctl";
}

// sleep 30 far outlasts the cut-off; the 2900ms to 6s bounds place the give-up near three seconds,
// and ask(10s) leaves room for it.
TEST_F(QueryBinds, AHyprctlThatHangsIsGivenUpAfterThreeSeconds) {
  program("hyprctl", "sleep 30");
  const auto start = std::chrono::steady_clock::now();
  const auto got = ask(10s);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(got.has_value());
  EXPECT_FALSE(got->has_value());
  EXPECT_GE(took, 2900ms);
  EXPECT_LT(took, 6s);
}

}  // namespace
}  // namespace marlguide::services
