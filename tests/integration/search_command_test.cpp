// `marlguide --search` and `--ask` on the real binary: the rows printed for launchers and
// scripts, without a window and without a word to a running instance, and the window opened
// on the search.

#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "harness.hpp"

namespace marlguide::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// Asks the session bus daemon whether the name has an owner; a missing bus or a failed call counts
// as not owned, so callers that poll simply try again.
bool name_has_owner(const char* name) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  // Requiring reply type (b) makes a reply of any other shape come back as an error instead of
  // being misread; -1 takes the default timeout.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      &error);
  // The connection reference is dropped before the reply is checked, so both the failure path and
  // the success path release it.
  g_object_unref(bus);
  if (!reply) {
    g_clear_error(&error);
    return false;
  }
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

// Gives each test the source tree's content and the example binds.json, so guide rows and keybind
// rows such as super + q can be found.
class SearchCommand : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    env_["MARLGUIDE_CONTENT_DIR"] = (source_root() / "content").string();
    fs::create_directories(home() / ".config/hypr");
    fs::copy_file(source_root() / "data/examples/binds.json", home() / ".config/hypr/binds.json");
  }

  // The objects `--search` printed, one a line.
  static std::vector<nlohmann::json> objects(const std::string& out) {
    std::vector<nlohmann::json> rows;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      // Parsing without exceptions turns a malformed line into a discarded value; the failure is
      // recorded, but the line still counts as a row.
      auto row = nlohmann::json::parse(line, nullptr, false);
      EXPECT_FALSE(row.is_discarded()) << line;
      rows.push_back(std::move(row));
    }
    return rows;
  }

  // A help centre running in the background with its window hidden: onboarding is over, so
  // --autostart shows nothing.
  Process& hidden_instance() {
    fs::create_directories(home() / ".config/marlguide");
    // With onboarding marked completed, --autostart starts the instance without showing the tour
    // or a window.
    std::ofstream(home() / ".config/marlguide/state.toml") << "[onboarding]\ncompleted = true\n";
    Process& primary = start({"--autostart"});
    // Later invocations reach it once it owns its name on the session bus.
    EXPECT_TRUE(wait_until([] { return name_has_owner("com.marlworks.marlguide"); }));
    EXPECT_TRUE(app_windows().empty());
    return primary;
  }
};

TEST_F(SearchCommand, PrintsTheRowsOfTheAskPageAsJsonLines) {
  Process& search = run({"--search", "monitors"});
  EXPECT_EQ(search.wait_exit(0ms), 0);
  EXPECT_EQ(search.stderr_text(), "");
  const auto rows = objects(search.stdout_text());
  ASSERT_GE(rows.size(), 3u);
  EXPECT_LE(rows.size(), 40u);
  // The row that contains the text first, as on the page, then the ranked ones.
  EXPECT_EQ(rows[0]["kind"], "guide");
  EXPECT_EQ(rows[0]["title"], "Setting up monitors");
  EXPECT_EQ(rows[0]["id"], "customization/displays");
  EXPECT_EQ(rows[0]["match"], "exact");
  EXPECT_FALSE(rows[0]["snippet"].get<std::string>().empty())
      << "a row that contains the text has its snippet too";
  // Once the first ranked row has been seen, every later row must be ranked too, so all exact rows
  // come first.
  bool ranked = false;
  for (const auto& row : rows) {
    EXPECT_TRUE(row["snippet"].is_string());
    // A snippet without '<' carries no markup, only plain text.
    EXPECT_EQ(row["snippet"].get<std::string>().find('<'), std::string::npos) << "plain text";
    if (row["match"] == "ranked") ranked = true;
    if (ranked) {
      EXPECT_EQ(row["match"], "ranked") << "no exact row after a ranked one";
    }
  }
  EXPECT_TRUE(ranked);
  EXPECT_TRUE(app_windows().empty());

  const struct {
    const char* query;
    const char* kind;
    const char* id;
    const char* title;
  } cases[] = {
      {"take a picture of the screen", "guide", "daily-use/screenshots", "Taking screenshots"},
      {"what does super q do", "keybind", "super + q", "super + q \u2014 Close the focused window"},
      {"speaker muted", "symptom", "no-sound", "No sound"},
      {"restart sound", "fix", "Fix sound", "Fix sound"},
      {"update both", "command", "mos-update", "mos-update"},
  };
  for (const auto& c : cases) {
    Process& p = run({"--search", c.query});
    EXPECT_EQ(p.wait_exit(0ms), 0) << c.query;
    const auto found = objects(p.stdout_text());
    const nlohmann::json expected = {{"kind", c.kind}, {"id", c.id}, {"title", c.title}};
    bool seen = false;
    // The expected row only has to appear among the first three results, which leaves the ranking
    // room to change below that.
    for (std::size_t i = 0; i < found.size() && i < 3; ++i)
      seen = seen || (found[i]["kind"] == expected["kind"] && found[i]["id"] == expected["id"] &&
                      found[i]["title"] == expected["title"]);
    EXPECT_TRUE(seen) << c.query << " gave " << p.stdout_text();
  }
}

TEST_F(SearchCommand, BadQueriesGetOneLineOrNoneAndNeverHang) {
  Process& missing = run({"--search"});
  EXPECT_EQ(missing.wait_exit(0ms), 1);
  EXPECT_EQ(missing.stderr_text(), "marlguide: --search requires a query\n");
  EXPECT_EQ(missing.stdout_text(), "");
  // A query that is not valid UTF-8 is refused with the same message as a missing one.
  Process& not_utf8 = run({"--search", "wi\xFF\xFE"});
  EXPECT_EQ(not_utf8.wait_exit(0ms), 1);
  EXPECT_EQ(not_utf8.stderr_text(), "marlguide: --search requires a query\n");

  std::string huge;
  while (huge.size() < 10'000) huge += "wifi ";
  for (const std::string& query :
       {huge, std::string("\x01\x1B[2J\t\r\nwifi"), std::string("?!... ,,, ---"), std::string()}) {
    Process& p = run({"--search", query});
    EXPECT_EQ(p.wait_exit(0ms), 0);
    EXPECT_EQ(p.stderr_text(), "");
    EXPECT_LE(objects(p.stdout_text()).size(), 40u);
  }
  // The empty query lists what the empty page lists: the first 40 items, guides first.
  Process& empty = run({"--search", ""});
  const auto rows = objects(empty.stdout_text());
  ASSERT_EQ(rows.size(), 40u);
  EXPECT_EQ(rows[0]["kind"], "guide");
  EXPECT_EQ(rows[0]["match"], "exact");
}

TEST_F(SearchCommand, DoesNotReachARunningInstance) {
  Process& primary = hidden_instance();
  Process& search = run({"--search", "wifi"});
  EXPECT_EQ(search.wait_exit(0ms), 0);
  // The search answers by itself: its stdout already holds the Wi-Fi row, while the hidden
  // instance is never shown.
  EXPECT_THAT(search.stdout_text(), HasSubstr("\"Wi-Fi won't connect\""));
  // A command line that reached the instance would have presented its window.
  std::this_thread::sleep_for(1000ms);
  EXPECT_TRUE(app_windows().empty());
  EXPECT_TRUE(primary.running());
}

TEST_F(SearchCommand, AskIsForwardedAndPresentsTheWindow) {
  Process& primary = hidden_instance();
  Process& ask = run({"--ask", "wifi"});
  EXPECT_EQ(ask.wait_exit(0ms), 0);
  ASSERT_TRUE(wait_for_windows(1));
  // The window belongs to the primary's pid, so --ask was forwarded to it rather than opening a
  // window of its own.
  EXPECT_EQ(app_windows().at(0).pid, primary.pid());
  EXPECT_THAT(primary.stderr_text(), Not(HasSubstr("CRITICAL")));
  EXPECT_THAT(primary.stderr_text(), Not(HasSubstr("WARNING")));
}

TEST_F(SearchCommand, HelpListsBothOptions) {
  Process& help = run({"--help"});
  EXPECT_THAT(help.stdout_text(), HasSubstr("\n  --ask QUERY "));
  EXPECT_THAT(help.stdout_text(), HasSubstr("\n  --search QUERY "));
}

}  // namespace
}  // namespace marlguide::testing
