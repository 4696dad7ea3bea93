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
  // Runs the main loop until `done` has been told, or `limit` passes.
  std::optional<bool> replace(const KeyCombo& combo, const std::string& command,
                              std::chrono::seconds limit = 5s) {
    std::optional<bool> outcome;
    replace_binding(combo, command, {}, [&](bool ok) { outcome = ok; });
    spin_until([&] { return outcome.has_value(); }, limit);
    return outcome;
  }
  static void spin_until(const std::function<bool()>& done, std::chrono::seconds limit = 5s) {
    const auto end = std::chrono::steady_clock::now() + limit;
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
      // A status that names no provider: no binding call is guessed at.
      {"", "ok",
       "marlguide: hyprctl rebind failed: hyprctl -j status named no configuration provider: "
       "no answer\n"},
  };
  for (const auto& c : cases) {
    hyprctl(c.status, c.answer);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(replace(kSuperU, "foot"), false) << c.answer;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
  }
}

TEST_F(BindingCalls, ACallHyprlandDidNotAnswerIsMadeAgainThreeTimesAJobAtMost) {
  // hyprctl's own failure (status 6, no reply from Hyprland) for the first calls of a kind;
  // then the status, and the reply of a binding call (0.56 ends an error with status 7).
  const struct {
    const char* provider;
    int status_unanswered;
    int bind_unanswered;  // `eval`, or hyprlang's `keyword bind`
    const char* reply;
    int reply_status;
    bool outcome;
    std::vector<std::string> calls;
    const char* message;
  } cases[] = {
      {"lua", 2, 0, "ok", 0, true, {"status", "status", "status", "eval"}, ""},
      {"lua", 1, 2, "ok", 0, true, {"status", "status", "eval", "eval", "eval"}, ""},
      {"lua",
       2,
       2,
       "ok",
       0,
       false,
       {"status", "status", "status", "eval", "eval"},
       "marlguide: hyprctl rebind failed: Hyprland IPC didn't respond in time / Couldn't read "
       "(6)\n"},
      {"lua",
       4,
       0,
       "ok",
       0,
       false,
       {"status", "status", "status", "status"},
       "marlguide: hyprctl rebind failed: Hyprland IPC didn't respond in time / Couldn't read "
       "(6)\n"},
      // The binding may have been made all the same: the replacement starts again with the
      // unbind, so that the key never gets it twice.
      {"hyprlang", 0, 1, "ok", 0, true, {"status", "unbind", "bind", "unbind", "bind"}, ""},
      // A reply, even an error, is Hyprland's answer: it is not asked again.
      {"lua",
       0,
       0,
       "error: bad key",
       7,
       false,
       {"status", "eval"},
       "marlguide: hyprctl rebind failed: error: bad key\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.provider << " " << c.status_unanswered << " " << c.bind_unanswered);
    for (const char* f : {"calls", "count-status", "count-eval", "count-unbind", "count-bind"})
      std::filesystem::remove(file(f));
    program("hyprctl", "cd '" + file("").string() + "'\n" +
                           "case \"$1\" in -j) k=status ;; keyword) k=$2 ;; *) k=$1 ;; esac\n"
                           "echo \"$k\" >> calls\n"
                           "n=$(cat \"count-$k\" 2>/dev/null || echo 0)\n"
                           "echo $((n + 1)) > \"count-$k\"\n"
                           "case $k in status) limit=" +
                           std::to_string(c.status_unanswered) + " ;; eval|bind) limit=" +
                           std::to_string(c.bind_unanswered) + " ;; *) limit=0 ;; esac\n" +
                           "if [ \"$n\" -lt \"$limit\" ]; then\n"
                           "  echo \"Hyprland IPC didn't respond in time\"\n"
                           "  echo \"Couldn't read (6)\"\n  exit 6\nfi\n"
                           "if [ $k = status ]; then echo '{\"configProvider\": \"" +
                           c.provider + "\"}'; exit 0; fi\n" + "echo '" + c.reply + "'\nexit " +
                           std::to_string(c.reply_status));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(replace(kSuperU, "foot", 15s), c.outcome);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
    std::vector<std::string> calls;
    std::istringstream in(read(file("calls")));
    for (std::string line; std::getline(in, line);) calls.push_back(line);
    EXPECT_EQ(calls, c.calls);
  }
}

TEST_F(BindingCalls, AnAnswerSecondsLateStillCounts) {
  // A compositor busy drawing on a slow machine: each call answers after three and a half
  // seconds, longer than a query may take.
  hyprctl(R"({"configProvider": "lua"})", "ok", "3.5");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(replace(kSuperU, "foot", 15s), true);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(calls().size(), 2u);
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
