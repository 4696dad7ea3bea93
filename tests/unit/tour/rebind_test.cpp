// The temporary binding's text, read back by a real shell: the user's command runs as written
// and the event arrives as one argument, whatever quotes the command holds.

#include "ui/tour/rebind.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace marlguide::ui::tour {
namespace {

namespace fs = std::filesystem;

TEST(TourRebind, ReplacesTheUsersBindingWithOneThatAlsoReportsTheEvent) {
  const struct {
    const char* combo;
    const char* dispatcher;
    const char* keys;
    const char* saved;
    const char* command;
  } cases[] = {
      {"super + e", "exec,thunar", "SUPER,E", "SUPER,E,exec,thunar",
       "thunar ; marlguide --tour-event E"},
      // A key without modifiers keeps an empty modifier field in the record.
      {"print", "exec,grim", ",PRINT", ",PRINT,exec,grim", "grim ; marlguide --tour-event E"},
      // The command goes to the compositor as it is: nothing to escape any more.
      {"super + n", "exec,notify-send 'hi'", "SUPER,N", "SUPER,N,exec,notify-send 'hi'",
       "notify-send 'hi' ; marlguide --tour-event E"},
  };
  for (const auto& c : cases) {
    const auto r = temporary_rebind(c.combo, std::string(c.dispatcher), "E");
    ASSERT_TRUE(r.has_value()) << c.combo;
    EXPECT_EQ(r->keys, c.keys);
    EXPECT_EQ(r->saved, c.saved);
    EXPECT_EQ(r->command, c.command);
    // The record reads back as the user's own binding.
    const auto back = saved_binding(r->keys, r->saved);
    ASSERT_TRUE(back.has_value()) << c.saved;
    EXPECT_EQ(back->combo, r->combo);
    EXPECT_EQ(back->command, std::string(c.dispatcher).substr(5));
  }
}

TEST(TourRebind, RecordsWrittenByEarlierVersionsArePutBack) {
  const struct {
    const char* keys;
    const char* saved;
    std::optional<services::KeyCombo> combo;
    const char* command;
  } cases[] = {
      {"SUPER_SHIFT,U", "SUPER_SHIFT,U,exec,touch /tmp/x",
       services::KeyCombo{{"SUPER", "SHIFT"}, "U"}, "touch /tmp/x"},
      {",F1", ",F1,exec,a, b", services::KeyCombo{{}, "F1"}, "a, b"},
      {"SUPER,RETURN", "SUPER,RETURN,exec,kitty", services::KeyCombo{{"SUPER"}, "Return"}, "kitty"},
      {"SUPER,E", "SUPER,E,workspace,2", std::nullopt, nullptr},
      {"SUPER,E", "SUPER,Q,exec,foot", std::nullopt, nullptr},
      {"SUPER,E", "SUPER,E,exec,", std::nullopt, nullptr},
      {"", "", std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    const auto back = saved_binding(c.keys, c.saved);
    if (!c.combo) {
      EXPECT_FALSE(back.has_value()) << c.saved;
      continue;
    }
    ASSERT_TRUE(back.has_value()) << c.saved;
    EXPECT_EQ(back->combo, *c.combo);
    EXPECT_EQ(back->command, c.command);
  }
}

TEST(TourRebind, OnlyBindingsThatStartAProgramAreReplaced) {
  for (const std::optional<std::string>& dispatcher :
       {std::optional<std::string>{}, std::optional<std::string>{"workspace,1"},
        std::optional<std::string>{"exec"}, std::optional<std::string>{"Exec,foot"},
        std::optional<std::string>{"execr,foot"}})
    EXPECT_FALSE(temporary_rebind("super + 1", dispatcher, "E").has_value())
        << dispatcher.value_or("(none)");
  EXPECT_FALSE(temporary_rebind(" + ", "exec,foot", "E").has_value()) << "no key to bind";
}

TEST(TourRebind, EventNamesOutsideTheSafeSetAreRefused) {
  for (const char* good : {"launcher-opened", "a", "Step_2.done", "--onboard", "0"})
    EXPECT_TRUE(safe_event_name(good)) << good;
  for (const std::string& bad :
       std::vector<std::string>{"", "x; touch /tmp/owned", "$(touch /tmp/owned)", "`id`", "a b",
                                "a'b", "a\"b", "a\nb", "a\\b", "a|b", "a&b", "a>b", "*", "a#b",
                                "a,b", "$HOME", "caf\xc3\xa9", std::string("a\0b", 3), "a\tb"}) {
    EXPECT_FALSE(safe_event_name(bad)) << bad;
    EXPECT_FALSE(temporary_rebind("super + e", "exec,thunar", bad).has_value()) << bad;
  }
}

// Runs the binding's command the way the compositor does (`sh -c` with the text after the
// dispatcher), with a `marlguide` on PATH that records its arguments.
class ThroughTheShell : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/marlguide-rebind.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    std::ofstream(dir_ / "marlguide") << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; "
                                         "done > \""
                                      << (dir_ / "args").string() << "\"\n";
    fs::permissions(dir_ / "marlguide", fs::perms::owner_all);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the command as the compositor does: `/bin/sh -c <command>`.
  int run_binding(const std::string& command) {
    const std::string path = dir_.string() + ":" + std::getenv("PATH");
    pid_t pid = fork();
    if (pid == 0) {
      setenv("PATH", path.c_str(), 1);
      if (chdir(dir_.c_str()) != 0) _exit(126);
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  }

  std::string read(const char* name) {
    std::ifstream in(dir_ / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_;
};

TEST_F(ThroughTheShell, TheUsersCommandRunsAsWrittenAndThenTheEventIsReported) {
  const auto r = temporary_rebind("super + n", "exec,printf '%s|' 'it'\\''s' \"a  b\" > out",
                                  "launcher-opened");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(run_binding(r->command), 0);
  EXPECT_EQ(read("out"), "it's|a  b|");
  EXPECT_EQ(read("args"), "[--tour-event]\n[launcher-opened]\n");
}

}  // namespace
}  // namespace marlguide::ui::tour
