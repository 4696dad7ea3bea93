// The Hyprland client against small hyprctl scripts: what it runs, and what it makes of
// hyprctl failing, hanging or printing something unexpected.

#include "services/hyprland.hpp"
#include "services/hyprland_events.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>

#include "fake_programs.hpp"
#include "test_files.hpp"

namespace marlguide::services {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Fixture over the FakePrograms base, which supplies program, file, read and empty_path; tests
// install a hyprctl script and inspect the log it leaves.
class HyprlandClient : public testing::FakePrograms {
 protected:
  // A hyprctl that logs its arguments and prints the document stored for its second one.
  void answering_hyprctl() {
    // The script appends each argument followed by '|' to the calls file and then a newline, so a
    // run of `hyprctl -j clients` adds the line "-j|clients|". It then prints the file named after
    // its second argument plus ".json" from the directory that file("") names, so the clients
    // query is answered from clients.json.
    program("hyprctl", "printf '%s|' \"$@\" >> '" + file("calls").string() + "'\necho >> '" +
                           file("calls").string() + "'\ncat '" + file("").string() +
                           "'\"$2.json\"");
  }
  // Stores json under what + ".json", the name the answering script reads for a query whose second
  // argument is what.
  void answer(const std::string& what, const std::string& json) {
    std::ofstream(file(what + ".json")) << json;
  }
  // Empty when hyprctl never ran, because the script creates the file on its first run.
  std::string calls() { return read(file("calls")); }
};

// Both entries are expected to decode although the second has no title. A missing title is
// accepted here, unlike the missing monitor in OneUndecodableClientHidesEveryWindow.
const std::string kClients = R"([
  {"class": "firefox", "at": [10, 20], "size": [800, 600], "monitor": 1, "title": "x"},
  {"class": "kitty", "at": [0, 0], "size": [5, 5], "monitor": 3}
])";
// Layers nest by monitor name, then level, then a list. The test expects them flattened to
// Layer{"waybar", "DP-1", 0, 0, 9, 4}, with the monitor taken from the outer key.
const std::string kLayers =
    R"({"DP-1": {"levels": {"2": [{"namespace": "waybar", "x": 0, "y": 0, "w": 9, "h": 4}]}}})";
const std::string kMonitors =
    R"([{"id": 1, "name": "DP-1", "x": 0, "y": 0, "width": 9, "height": 9, "focused": true}])";

TEST_F(HyprlandClient, QueriesAskForJsonAndDecodeTheAnswer) {
  answering_hyprctl();
  answer("clients", kClients);
  answer("layers", kLayers);
  answer("monitors", kMonitors);
  EXPECT_EQ(clients().size(), 2u);
  EXPECT_EQ(layers(), (std::vector<Layer>{{"waybar", "DP-1", 0, 0, 9, 4}}));
  EXPECT_EQ(monitors(), (std::vector<Monitor>{{1, "DP-1", 0, 0, 9, 9, true}}));
  // Each query runs hyprctl once, with -j before the query name, in the order the queries were
  // made.
  EXPECT_EQ(calls(), "-j|clients|\n-j|layers|\n-j|monitors|\n");
}

TEST_F(HyprlandClient, TargetPresenceFollowsTheMatchingRules) {
  answering_hyprctl();
  answer("clients", kClients);
  answer("layers", kLayers);
  struct Case {
    StepTarget target;
    bool present;
  };
  // Window classes match regardless of case but only as whole names. Namespaces match exactly, and
  // a window class never satisfies a namespace target.
  const Case cases[] = {
      {{StepTarget::Kind::WindowClass, "Firefox"}, true},
      {{StepTarget::Kind::WindowClass, "KITTY"}, true},
      {{StepTarget::Kind::WindowClass, "firefox-esr"}, false},
      {{StepTarget::Kind::Namespace, "waybar"}, true},
      {{StepTarget::Kind::Namespace, "Waybar"}, false},
      {{StepTarget::Kind::Namespace, "firefox"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(target_present(c.target), c.present) << c.target.text;
}

TEST_F(HyprlandClient, NothingIsPresentAndPlacedNowhereWithoutAsking) {
  answering_hyprctl();
  // A default StepTarget counts as present and has no placement, and answering either question
  // never runs hyprctl.
  EXPECT_TRUE(target_present({}));
  EXPECT_FALSE(target_placement({}, {}).has_value());
  EXPECT_EQ(calls(), "");
}

TEST_F(HyprlandClient, OneUndecodableClientHidesEveryWindow) {
  answering_hyprctl();
  // The second entry has no "monitor". The whole list comes back empty, not just that entry
  // dropped, so even firefox is reported absent.
  answer("clients", R"([{"class": "firefox", "at": [0, 0], "size": [1, 1], "monitor": 0},
                        {"class": "kitty", "at": [0, 0], "size": [1, 1]}])");
  EXPECT_TRUE(clients().empty());
  EXPECT_FALSE(target_present({StepTarget::Kind::WindowClass, "firefox"}));
}

TEST_F(HyprlandClient, AnswersOtherThanOneJsonDocumentFromASuccessfulRunGiveNothing) {
  const std::string doc = R"([{"id": 0, "name": "DP-1", "x": 0, "y": 0, "width": 1,
                              "height": 1, "focused": true}])";
  struct Case {
    std::string body;
    bool document;         // hyprctl_json gives a value
    std::size_t monitors;  // what the query decodes from it
  };
  // Only a zero exit with exactly one JSON document gives a value. A nonzero exit, death by
  // signal, a plain-text error, text after the document, or no output all give nothing. "{}" is a
  // document but not a list, so it decodes to zero monitors.
  const Case cases[] = {
      {"cat <<'EOF'\n" + doc + "\nEOF", true, 1},
      {"echo '{}'", true, 0},
      {"cat <<'EOF'\n" + doc + "\nEOF\nexit 1", false, 0},
      {"cat <<'EOF'\n" + doc + "\nEOF\nkill -9 $$", false, 0},
      {"echo 'HYPRLAND_INSTANCE_SIGNATURE not set! (is hyprland running?)'", false, 0},
      {"cat <<'EOF'\n" + doc + "\nok\nEOF", false, 0},
      {"true", false, 0},
  };
  for (const auto& c : cases) {
    program("hyprctl", c.body);
    EXPECT_EQ(hyprctl_json({"-j", "monitors"}).has_value(), c.document) << c.body;
    EXPECT_EQ(monitors().size(), c.monitors) << c.body;
  }
}

TEST_F(HyprlandClient, HangingHyprctlIsKilledAfterThreeSeconds) {
  // The script prints a complete answer and then keeps running. The answer is still discarded once
  // the query gives up on the process.
  program("hyprctl", "echo '[]'; exec sleep 30");
  const auto start = Clock::now();
  const auto got = hyprctl_json({"-j", "clients"});
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  EXPECT_FALSE(got.has_value());
  // The bounds put the kill near three seconds, well before the script's thirty-second sleep would
  // end.
  EXPECT_GE(took, 3000ms);
  EXPECT_LT(took, 6000ms) << "the query waited for hyprctl's own end";
  RecordProperty("killed_after_ms", static_cast<int>(took.count()));
}

TEST_F(HyprlandClient, MissingHyprctlGivesEmptyAnswers) {
  // With hyprctl impossible to find on the path, every query gives an empty or absent answer
  // rather than failing.
  empty_path();
  EXPECT_TRUE(layers().empty());
  EXPECT_TRUE(clients().empty());
  EXPECT_TRUE(monitors().empty());
  EXPECT_FALSE(target_present({StepTarget::Kind::Namespace, "waybar"}));
  EXPECT_FALSE(locate({StepTarget::Kind::Namespace, "waybar"}).has_value());
}

TEST(HyprlandEvents, OnlyAConfigurationReloadCounts) {
  // A reload is any line starting with "configreloaded>>", whatever follows, including a carriage
  // return. The name without ">>", or anywhere later in the line, does not count.
  for (const char* yes : {"configreloaded>>", "configreloaded>>\r", "configreloaded>>x"})
    EXPECT_TRUE(is_reload_event(yes)) << yes;
  for (const char* no : {"", "configreloaded", "workspace>>2", "xconfigreloaded>>",
                         "activewindow>>kitty,configreloaded>>"})
    EXPECT_FALSE(is_reload_event(no)) << no;
}

TEST(HyprlandEvents, TheSocketIsFoundThroughTheInstanceSignatureAlone) {
  // Sets both variables around one event_socket_path call; a null argument means the variable is
  // unset.
  const auto with = [](const char* runtime, const char* instance) {
    const auto value = [](const char* v) {
      return v ? std::optional<std::string>(v) : std::nullopt;
    };
    marlguide::testing::ScopedEnv dir("XDG_RUNTIME_DIR", value(runtime));
    marlguide::testing::ScopedEnv signature("HYPRLAND_INSTANCE_SIGNATURE", value(instance));
    return event_socket_path();
  };
  // The path is built as runtime dir / hypr / signature / .socket2.sock.
  EXPECT_EQ(with("/run/user/1000", "abc_123"),
            std::filesystem::path("/run/user/1000/hypr/abc_123/.socket2.sock"));
  // An empty signature, a dot component, or one containing a slash is refused, so the path cannot
  // leave the hypr directory.
  for (const char* bad : {"", "..", ".", "../../etc", "a/b"})
    EXPECT_EQ(with("/run/user/1000", bad), std::nullopt) << bad;
  EXPECT_EQ(with(nullptr, "abc"), std::nullopt);
  EXPECT_EQ(with("/run/user/1000", nullptr), std::nullopt);
}

}  // namespace
}  // namespace marlguide::services
