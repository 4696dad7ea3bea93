// Binding calls against small hyprctl scripts: which calls each configuration provider gets,
// that every answer is checked, that the calls never overtake each other, and that nothing
// waits on the calling thread.

#include "services/binding_calls.hpp"

#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>

#include "fake_programs.hpp"

namespace marlguide::services {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

class BindingCalls : public testing::FakePrograms {
 protected:
  // A hyprctl that logs "start <args>" and "end <args>" around a pause, answers `status` for
  // "-j status" and `answer` for everything else.
  void hyprctl(const std::string& status, const std::string& answer, const char* pause = "0") {
    const std::string log = file("calls").string();
    std::ofstream(file("status")) << status << "\n";
    std::ofstream(file("answer")) << answer << "\n";
    program("hyprctl", "echo \"start $*\" >> '" + log + "'\nsleep " + pause +
                           "\necho \"end $*\" >> '" + log + "'\nif [ \"$1\" = -j ]; then cat '" +
                           file("status").string() + "'; else cat '" + file("answer").string() +
                           "'; fi");
  }
  // Runs the main loop until `done` has been told, or five seconds pass.
  std::optional<bool> replace(const KeyCombo& combo, const std::string& command) {
    std::optional<bool> outcome;
    replace_binding(combo, command, {}, [&](bool ok) { outcome = ok; });
    spin_until([&] { return outcome.has_value(); });
    return outcome;
  }
  static void spin_until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (!done() && std::chrono::steady_clock::now() < end)
      g_main_context_iteration(nullptr, FALSE), std::this_thread::sleep_for(1ms);
  }
  std::vector<std::string> calls() {
    std::vector<std::string> out;
    std::istringstream in(read(file("calls")));
    for (std::string line; std::getline(in, line);)
      if (line.starts_with("start ")) out.push_back(line.substr(6));
    return out;
  }
};

const KeyCombo kSuperU{{"SUPER"}, "U"};

TEST_F(BindingCalls, EachProviderGetsItsOwnCalls) {
  const struct {
    const char* status;
    std::vector<std::string> calls;
  } cases[] = {
      {R"({"configProvider": "lua", "backend": "drm"})",
       {"-j status",
        "eval local k = \"SUPER + U\" if hl.bind(k, hl.dsp.exec_cmd(\"foot\")) then "
        "hl.unbind(k) hl.bind(k, hl.dsp.exec_cmd(\"foot\")) end"}},
      {R"({"configProvider": "hyprlang"})",
       {"-j status", "keyword unbind SUPER,U", "keyword bind SUPER,U,exec,foot"}},
      {"unknown request",
       {"-j status", "keyword unbind SUPER,U", "keyword bind SUPER,U,exec,foot"}},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(file("calls"));
    hyprctl(c.status, "ok");
    EXPECT_EQ(replace(kSuperU, "foot"), true) << c.status;
    EXPECT_EQ(calls(), c.calls) << c.status;
  }
}

TEST_F(BindingCalls, AnythingButOkIsAFailureReportedOnOneLine) {
  const struct {
    const char* status;
    const char* answer;
    const char* message;
  } cases[] = {
      // What Hyprland answers when the call cannot work under its configuration.
      {R"({"configProvider": "lua"})", "error: [string \"x\"]:1: hl.bind: failed to parse key",
       "marlguide: hyprctl rebind failed: error: [string \"x\"]:1: hl.bind: failed to parse key\n"},
      {R"({"configProvider": "hyprlang"})", "keyword can't work with non-legacy parsers. Use eval.",
       "marlguide: hyprctl rebind failed: keyword can't work with non-legacy parsers. Use eval.\n"},
      {R"({"configProvider": "lua"})", "", "marlguide: hyprctl rebind failed: no answer\n"},
      {R"({"configProvider": "lua"})", "ok\nwarning: deprecated",
       "marlguide: hyprctl rebind failed: ok / warning: deprecated\n"},
  };
  for (const auto& c : cases) {
    hyprctl(c.status, c.answer);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(replace(kSuperU, "foot"), false) << c.answer;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
  }
}

TEST_F(BindingCalls, ALineBreakCannotGoThroughHyprlangAndNothingIsCalled) {
  hyprctl(R"({"configProvider": "hyprlang"})", "ok");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(replace(kSuperU, "a\nb"), false);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("line break"));
  EXPECT_EQ(calls(), std::vector<std::string>{"-j status"});
}

TEST_F(BindingCalls, MissingHyprctlIsReportedAndAnswered) {
  empty_path();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(replace(kSuperU, "foot"), false);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("marlguide: hyprctl rebind failed: "));
  EXPECT_THAT(err, HasSubstr("hyprctl"));
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(BindingCalls, CallsRunOneAfterAnotherWithoutHoldingTheCaller) {
  hyprctl(R"({"configProvider": "hyprlang"})", "ok", "0.2");
  std::vector<int> answered;
  const auto before = std::chrono::steady_clock::now();
  replace_binding(kSuperU, "first", {}, [&](bool ok) { answered.push_back(ok ? 1 : -1); });
  replace_binding(kSuperU, "second", {}, [&](bool ok) { answered.push_back(ok ? 2 : -2); });
  EXPECT_LT(std::chrono::steady_clock::now() - before, 150ms) << "the caller waited";
  EXPECT_TRUE(binding_calls_pending());
  spin_until([&] { return answered.size() == 2; });
  EXPECT_EQ(answered, (std::vector<int>{1, 2}));
  EXPECT_FALSE(binding_calls_pending());
  // Every call ended before the next one started.
  const std::string log = read(file("calls"));
  std::istringstream in(log);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 12u) << log;
  for (std::size_t i = 0; i < lines.size(); i += 2) {
    EXPECT_TRUE(lines[i].starts_with("start ")) << log;
    EXPECT_EQ(lines[i + 1], "end " + lines[i].substr(6)) << log;
  }
  EXPECT_EQ(lines[5], "end keyword bind SUPER,U,exec,first");
  EXPECT_EQ(lines[11], "end keyword bind SUPER,U,exec,second");
}

TEST_F(BindingCalls, FinishingWaitsForTheCallsStillOnTheirWay) {
  hyprctl(R"({"configProvider": "lua"})", "ok", "0.2");
  bool answered = false;
  replace_binding(kSuperU, "foot", {}, [&](bool) { answered = true; });
  finish_binding_calls(5s);
  EXPECT_TRUE(answered);
  EXPECT_FALSE(binding_calls_pending());
}

}  // namespace
}  // namespace marlguide::services
