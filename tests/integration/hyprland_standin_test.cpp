// The Hyprland client and the stand-in hyprctl on the headless compositor: queries answer
// sway's real windows and outputs, and the stand-in keeps Hyprland's binding list (bindings
// append, every binding on a key runs, `reload` goes back to the configuration) and carries it
// out with real key presses.

#include <gtest/gtest.h>
#include <gtkmm/window.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <tuple>

#include "gtk_app.hpp"
#include "harness.hpp"
#include "hyprctl_standin.hpp"
#include "services/hyprland.hpp"
#include "services/hyprland_json.hpp"

namespace marlguide::services {
namespace {

namespace fs = std::filesystem;
using marlguide::testing::loop_until;
using namespace std::chrono_literals;
using marlguide::testing::HyprctlStandin;
using marlguide::testing::Process;
using marlguide::testing::sway_windows;
using marlguide::testing::swaymsg;
using marlguide::testing::SwayWindow;
using Json = nlohmann::json;

// The application id of this process's own windows as sway reports it; test_window() and the
// placement cases look for it.
constexpr const char* kAppId = "com.marlworks.marlguide.tests";
// The exact reply text the lua provider gives to a `keyword` request, compared in the provider
// case.
constexpr const char* kKeyProvider = "keyword can't work with non-legacy parsers. Use eval.";

// Returns the first sway window with this test's application id, or none while no such window is
// mapped.
std::optional<SwayWindow> test_window() {
  for (auto& w : sway_windows())
    if (w.app_id == kAppId) return w;
  return std::nullopt;
}

// Returns empty for a null monitor or one without a connector name, so a missing placement
// compares unequal to any real output's name.
std::string connector(const Glib::RefPtr<Gdk::Monitor>& m) {
  return m && m->gobj() && gdk_monitor_get_connector(m->gobj())
             ? gdk_monitor_get_connector(m->gobj())
             : "";
}

// The number of monitors GDK currently knows, used to wait for outputs to appear and go away.
guint gdk_monitor_count(const Glib::RefPtr<Gdk::Display>& display) {
  return g_list_model_get_n_items(gdk_display_get_monitors(display->gobj()));
}

std::string focused_output() {
  // The output sway itself calls focused, read without going through the stand-in.
  std::string name;
  // If several outputs were flagged focused the last one would win; if none is flagged the name
  // stays empty.
  auto out = run_captured("swaymsg", {"-r", "-t", "get_outputs"}, 3000ms);
  for (const auto& o : Json::parse(out.stdout))
    if (o.value("focused", false)) name = o["name"];
  return name;
}

// A file that does not exist reads as no lines.
std::vector<std::string> lines_of(const fs::path& file) {
  std::vector<std::string> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // Unlike lines_of, a trailing empty piece is kept: "a\nb" gives {"a","b"}, "a\n" gives {"a",""},
  // and "" gives {""}, so line counts of replies are exact.
  while (start <= text.size()) {
    const auto end = text.find('\n', start);
    out.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// The key strings of the binding list, oldest first.
std::vector<std::string> displays(const Json& bindings) {
  std::vector<std::string> out;
  // at() throws when a binding lacks the field, which fails the test instead of reading a null.
  for (const auto& b : bindings) out.push_back(b.at("display"));
  return out;
}

std::vector<std::string> commands(const Json& bindings) {
  std::vector<std::string> out;
  // The command strings of the binding list, oldest first.
  for (const auto& b : bindings) out.push_back(b.at("command"));
  return out;
}

// One real press of Super+Shift+U.
void press_super_shift_u() {
  // The modifiers are pressed before u and released after it in reverse order, so the compositor
  // sees a single chord.
  run_captured("wtype", {"-M", "logo", "-M", "shift", "u", "-m", "shift", "-m", "logo"}, 3000ms);
}

// A Lua string holding `text` as it is (no "]==]" inside).
std::string lua_long(const std::string& text) { return "[==[" + text + "]==]"; }

// The command goes in as a long string, so quotes and backslashes in shell commands reach Lua
// unchanged: "echo 'a'" gives hl.dsp.exec_cmd([==[echo 'a']==]).
std::string lua_exec(const std::string& command) {
  return "hl.dsp.exec_cmd(" + lua_long(command) + ")";
}

// A client of an event socket, as a program listening for Hyprland's events is.
class EventClient {
 public:
  // A failed socket() or connect() is reported through connected() instead of throwing.
  explicit EventClient(const fs::path& socket) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof(address.sun_path) - 1);
    connected_ =
        fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  }
  ~EventClient() {
    // The descriptor is closed only if socket() gave one.
    if (fd_ >= 0) ::close(fd_);
  }
  EventClient(const EventClient&) = delete;
  EventClient& operator=(const EventClient&) = delete;

  bool connected() const { return connected_; }

  // The next line, without its newline; none when nothing complete arrives in time.
  std::optional<std::string> next_line(std::chrono::milliseconds limit) {
    // One deadline covers every read, so a line that arrives in several pieces still has only the
    // single limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
      // Lines already buffered are returned before the socket is read again, so several events
      // from one read come out one per call.
      if (const auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      // The time left is recomputed on each pass; a timeout or poll error gives none.
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
        return std::nullopt;
      char chunk[256];
      const auto got = ::read(fd_, chunk, sizeof(chunk));
      // End of stream or a read error also gives none; any partial line stays in the buffer.
      if (got <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  std::string buffer_;
};

class StandinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the Xs in place, so dir_ takes the name of the folder it actually made.
    char tmpl[] = "/tmp/marlguide-standin.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    use_provider("lua");
    display_ = Gdk::Display::get_default();
    ASSERT_TRUE(display_);
  }
  void TearDown() override {
    // The window is destroyed and waited out first, so the next case does not find this case's
    // window in sway.
    if (window_) {
      window_->destroy();
      window_.reset();
      loop_until([] { return !test_window(); }, 5s);
    }
    standin_.reset();
    if (!HasFailure()) fs::remove_all(dir_);
  }

  // A fresh stand-in with that configuration provider, its state empty.
  void use_provider(const std::string& provider) {
    standin_.reset();
    standin_ = std::make_unique<HyprctlStandin>(dir_, provider);
    standin_->install();
  }

  void write_config(const Json& config) {
    // The configuration lies under .config/hypr in the state folder, which may not exist yet.
    fs::create_directories(standin_->config().parent_path());
    std::ofstream(standin_->config()) << config.dump(2);
  }

  HyprctlStandin::Reply eval(const std::string& chunk) {
    // The whole chunk is one argument to `hyprctl eval`; the reply keeps the exit status as well
    // as the text.
    return standin_->request({"eval", chunk});
  }

  // A real window of this process, floated by sway to the given rectangle.
  SwayWindow open_window(int x, int y, int w, int h) {
    window_ = std::make_unique<Gtk::Window>();
    window_->set_title("hyprctl stand-in probe");
    window_->set_application(testing::test_application());
    window_->present();
    // EXPECT instead of ASSERT, because gtest's ASSERT only works in functions returning void; on
    // failure a default SwayWindow comes back.
    EXPECT_TRUE(loop_until([] { return test_window().has_value(); }));
    const std::string criteria = std::string("[app_id=") + kAppId + "]";
    // Floating lets sway give the window exactly the size and position that follow.
    EXPECT_TRUE(swaymsg({criteria, "floating", "enable"}));
    EXPECT_TRUE(swaymsg({criteria, "resize", "set", std::to_string(w), std::to_string(h)}));
    EXPECT_TRUE(swaymsg({criteria, "move", "position", std::to_string(x), std::to_string(y)}));
    std::optional<SwayWindow> placed;
    // Waits until sway reports exactly the rectangle asked for, since the effect of the three
    // commands may show up later.
    EXPECT_TRUE(loop_until([&] {
      placed = test_window();
      return placed && placed->x == x && placed->y == y && placed->width == w &&
             placed->height == h;
    }));
    return placed.value_or(SwayWindow{});
  }

  // Waits until every file exists, then a moment longer, so that a command that would run
  // twice has had the time to.
  bool ran(const std::vector<fs::path>& effects) {
    // Up to 15 s for all the files to appear.
    const bool all = loop_until(
        [&] { return std::ranges::all_of(effects, [](auto& f) { return fs::exists(f); }); }, 15s);
    // A condition that never holds makes loop_until simply run the loop for the full 700 ms.
    loop_until([] { return false; }, 700ms);
    return all;
  }

  fs::path dir_;
  std::unique_ptr<HyprctlStandin> standin_;
  Glib::RefPtr<Gdk::Display> display_;
  std::unique_ptr<Gtk::Window> window_;
};

TEST_F(StandinTest, MonitorsDescribeSwaysOutputs) {
  // The headless compositor has a single 1920x1080 output at the origin with id 0.
  const auto got = monitors();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], (Monitor{0, "HEADLESS-1", 0, 0, 1920, 1080, true}));
  EXPECT_EQ(connector(focused_monitor(display_)), "HEADLESS-1");
  EXPECT_EQ(monitor_by_connector(display_, "HEADLESS-1"),
            Glib::wrap(
                GDK_MONITOR(g_list_model_get_item(gdk_display_get_monitors(display_->gobj()), 0))));
  // An unknown connector and an empty one both give a null monitor.
  EXPECT_FALSE(monitor_by_connector(display_, "HEADLESS-9"));
  EXPECT_FALSE(monitor_by_connector(display_, ""));
  // The record shows that these queries made exactly two `-j monitors` calls and nothing else.
  EXPECT_EQ(standin_->calls(),
            (std::vector<std::vector<std::string>>{{"-j", "monitors"}, {"-j", "monitors"}}));
}

TEST_F(StandinTest, PlacementOfARealWindowIsItsRectangleOnItsOutput) {
  const auto shown = open_window(100, 50, 640, 480);
  // Class matching ignores case: this mixed-case name still finds the window whose app id is
  // kAppId.
  const StepTarget target{StepTarget::Kind::WindowClass, "COM.MarlWorks.MarlGuide.Tests"};
  EXPECT_TRUE(target_present(target));
  auto placement = target_placement(target, display_);
  ASSERT_TRUE(placement.has_value());
  EXPECT_EQ(connector(placement->monitor), "HEADLESS-1");
  EXPECT_EQ(placement->monitor, monitor_by_connector(display_, "HEADLESS-1"));
  // The rectangle equals sway's global one here, because the only output sits at the origin.
  EXPECT_EQ((std::array{placement->x, placement->y, placement->w, placement->h}),
            (std::array{shown.x, shown.y, shown.width, shown.height}));
  EXPECT_FALSE(target_present({StepTarget::Kind::WindowClass, "firefox"}));
  EXPECT_FALSE(target_placement({StepTarget::Kind::WindowClass, "firefox"}, display_));
}

TEST_F(StandinTest, WindowOnASecondOutputHasGlobalCoordinatesAndThatOutputsId) {
  ASSERT_TRUE(swaymsg({"create_output"}));
  // The second output goes away again whatever happens here, so that later cases see one.
  struct Unplug {
    Glib::RefPtr<Gdk::Display> display;
    ~Unplug() {
      EXPECT_TRUE(swaymsg({"output", "HEADLESS-2", "unplug"}));
      EXPECT_TRUE(loop_until([&] { return gdk_monitor_count(display) == 1; }));
    }
  } unplug{display_};
  // Places the new output right of the first, so its global x starts at 1920.
  ASSERT_TRUE(swaymsg({"output", "HEADLESS-2", "resolution", "1280x720", "position", "1920", "0"}));
  EXPECT_TRUE(loop_until([&] { return gdk_monitor_count(display_) == 2; }));
  open_window(200, 100, 500, 400);
  ASSERT_TRUE(swaymsg(
      {std::string("[app_id=") + kAppId + "]", "move", "container", "to", "output", "HEADLESS-2"}));
  std::optional<SwayWindow> moved;
  EXPECT_TRUE(loop_until([&] {
    moved = test_window();
    // Any x at or beyond 1920 lies on the second output.
    return moved && moved->x >= 1920;
  }));
  ASSERT_TRUE(moved.has_value());

  // The stand-in's own answers.
  const auto outputs = Json::parse(standin_->run({"-j", "monitors"}));
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_EQ(outputs[1]["name"], "HEADLESS-2");
  // Ids follow sway's output order, so the second output is 1.
  EXPECT_EQ(outputs[1]["id"], 1);
  EXPECT_EQ((std::array{outputs[1]["x"].get<int>(), outputs[1]["y"].get<int>(),
                        outputs[1]["width"].get<int>(), outputs[1]["height"].get<int>()}),
            (std::array{1920, 0, 1280, 720}));
  std::optional<Json> client;
  for (const auto& c : Json::parse(standin_->run({"-j", "clients"})))
    if (c["class"] == kAppId) client = c;
  ASSERT_TRUE(client.has_value());
  // The client's monitor field is that id, and at and size are sway's global rectangle.
  EXPECT_EQ((*client)["monitor"], 1);
  EXPECT_GE((*client)["at"][0].get<int>(), 1920);
  EXPECT_EQ((*client)["at"], Json::array({moved->x, moved->y}));
  EXPECT_EQ((*client)["size"], Json::array({moved->width, moved->height}));

  // The client built on them.
  const auto found = monitors();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(
      std::tie(found[1].id, found[1].name, found[1].x, found[1].y, found[1].width, found[1].height),
      std::make_tuple(1, std::string("HEADLESS-2"), 1920, 0, 1280, 720));
  auto placement = target_placement({StepTarget::Kind::WindowClass, kAppId}, display_);
  ASSERT_TRUE(placement.has_value());
  EXPECT_EQ(connector(placement->monitor), "HEADLESS-2");
  // Relative to the monitor: the global position less the monitor's.
  EXPECT_EQ((std::array{placement->x, placement->y, placement->w, placement->h}),
            (std::array{moved->x - 1920, moved->y, moved->width, moved->height}));
  // The focused GDK monitor matches whichever output sway itself reports focused after the move.
  EXPECT_EQ(connector(focused_monitor(display_)), focused_output());
}

TEST_F(StandinTest, LayerSurfacesComeFromTheDeclaredFile) {
  // With nothing declared the client finds no layer surfaces, and no namespace is present.
  EXPECT_TRUE(layers().empty()) << "nothing declared: every output with empty levels";
  EXPECT_FALSE(target_present({StepTarget::Kind::Namespace, "waybar"}));

  // Levels are keyed by strings; the second entry names an output that does not exist, used below.
  standin_->declare_layers({
      {"HEADLESS-1",
       {{"levels",
         {{"2", {{{"namespace", "waybar"}, {"x", 0}, {"y", 0}, {"w", 1920}, {"h", 40}}}}}}}},
      {"DP-9",
       {{"levels", {{"3", {{{"namespace", "ghost"}, {"x", 1}, {"y", 2}, {"w", 3}, {"h", 4}}}}}}}},
  });
  EXPECT_TRUE(target_present({StepTarget::Kind::Namespace, "waybar"}));
  // Namespace matching is case-sensitive, unlike window classes.
  EXPECT_FALSE(target_present({StepTarget::Kind::Namespace, "Waybar"}));
  auto bar = target_placement({StepTarget::Kind::Namespace, "waybar"}, display_);
  ASSERT_TRUE(bar.has_value());
  EXPECT_EQ(connector(bar->monitor), "HEADLESS-1");
  EXPECT_EQ((std::array{bar->x, bar->y, bar->w, bar->h}), (std::array{0, 0, 1920, 40}));
  // Listed, but on a monitor GDK does not have.
  EXPECT_TRUE(target_present({StepTarget::Kind::Namespace, "ghost"}));
  EXPECT_FALSE(target_placement({StepTarget::Kind::Namespace, "ghost"}, display_));

  // Incomplete JSON: the client treats a layers answer it cannot parse as no layers.
  standin_->declare_layers_text("{\"HEADLESS-1\": ");
  EXPECT_TRUE(layers().empty());
}

TEST_F(StandinTest, EachProviderAnswersStatusEvalAndKeywordAsHyprlandDoes) {
  struct Case {
    std::string provider;
    std::string status;  // the configuration provider reported; empty for no `status`
    std::string eval_reply;
    std::string keyword_reply;
    std::string bound;  // the key string of the one binding made, by eval or by keyword
  };
  // legacy knows neither `status` nor `eval`, and only lua refuses `keyword`; eval keeps the key
  // string as written, keyword stores it in the SUPER,E form.
  const Case cases[] = {
      {"lua", "lua", "ok", kKeyProvider, "SUPER + E"},
      {"hyprlang", "hyprlang", "eval is only supported with the lua config manager", "ok",
       "SUPER,E"},
      {"legacy", "", "unknown request", "ok", "SUPER,E"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.provider);
    use_provider(c.provider);
    const auto json_status = standin_->request({"-j", "status"});
    const auto text_status = standin_->request({"status"});
    if (c.status.empty()) {
      EXPECT_EQ(json_status.text, "unknown request");
      EXPECT_EQ(text_status.text, "unknown request");
    } else {
      const auto doc = Json::parse(json_status.text);
      EXPECT_EQ(doc.at("configProvider"), c.status);
      EXPECT_TRUE(doc.at("backend").is_string());
      EXPECT_EQ(split_lines(text_status.text).at(0), "configProvider: " + c.status);
    }
    // Both ways of binding are tried on every provider; the one it refuses must bind nothing.
    const auto evaluated = eval("hl.bind('SUPER + E', " + lua_exec("foot") + ")");
    const auto keyword = standin_->request({"keyword", "bind", "SUPER,E,exec,foot"});
    EXPECT_EQ(evaluated.text, c.eval_reply);
    EXPECT_EQ(keyword.text, c.keyword_reply);
    // Refusals are plain text replies, and every reply here exits with status 0.
    for (const auto& reply : {json_status, text_status, evaluated, keyword})
      EXPECT_EQ(reply.status, 0) << reply.text;
    const auto bound = standin_->bindings();
    // Exactly one binding each time, whatever the provider.
    EXPECT_EQ(displays(bound), std::vector<std::string>{c.bound});
    EXPECT_EQ(commands(bound), std::vector<std::string>{"foot"});
  }
}

// The calls of tests/hyprland/contract get the answers that the real Hyprland of each
// version gave (`make test-hyprland` runs the same calls there and checks the recording).
TEST_F(StandinTest, AnswersTheContractAsTheRealHyprlandOfEachVersionDid) {
  const fs::path source = testing::source_root() / "tests" / "hyprland";
  for (const std::string version : {"0.55", "0.57"}) {
    SCOPED_TRACE(version);
    use_provider("lua");
    // The configuration's own binding, without a description, as the test's hyprland.lua has.
    write_config({{"bindings",
                   {{{"action", "exec"},
                     {"command", "echo run"},
                     {"key", "U"},
                     {"mods", {"SUPER", "SHIFT"}}}}}});
    auto env = standin_->env();
    env["HYPRCTL_STANDIN_VERSION"] = version;
    // A separate probe window gives the contract a real client to query.
    Process window({(testing::build_root() / "tests/integration/probe-window").string(),
                    "com.marlworks.probe.contract", "#808080"},
                   env, dir_ / ("window-" + version));
    // The contract starts only once sway shows the probe window.
    ASSERT_TRUE(loop_until([] {
      return std::ranges::any_of(sway_windows(), [](const SwayWindow& w) {
        return w.app_id == "com.marlworks.probe.contract";
      });
    }));
    Process contract(
        {(source / "contract").string(), (source / ("contract-" + version + ".txt")).string()}, env,
        dir_ / ("contract-" + version));
    EXPECT_EQ(contract.wait_exit(60s), 0) << contract.stdout_text() << contract.stderr_text();
    // Killed at the end of each round, so the next version's window is the only probe.
    window.kill_now();
  }
}

TEST_F(StandinTest, BindsListEveryBindingInHyprlandsShapeWithItsDescription) {
  struct Case {
    std::string provider;
    std::string config_dispatcher, eval_dispatcher;  // as `-j binds` shows them
  };
  // lua shows every binding's dispatcher as __lua, hyprlang the actual exec.
  const Case cases[] = {{"lua", "__lua", "__lua"}, {"hyprlang", "exec", "exec"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.provider);
    use_provider(c.provider);
    write_config({{"bindings",
                   {{{"action", "exec"}, {"command", "thunar"}, {"key", "E"}, {"label", "Files"}},
                    {{"action", "exec"},
                     {"command", "foot"},
                     {"key", "Return"},
                     {"mods", {"SHIFT", "SUPER"}}}}}});
    if (c.provider == "lua")
      EXPECT_EQ(eval("hl.bind('SUPER + ALT + code:28', " + lua_exec("true") +
                     ", {description = 'By code'})")
                    .text,
                "ok");
    else
      EXPECT_EQ(standin_->run({"keyword", "bindd", "SUPER ALT,code:28,By code,exec,true"}), "ok");
    const auto answer = standin_->request({"-j", "binds"});
    EXPECT_EQ(answer.status, 0);
    const auto doc = Json::parse(answer.text);
    ASSERT_TRUE(doc.is_array());
    ASSERT_EQ(doc.size(), 3u);
    for (const auto& bind : doc) {
      EXPECT_EQ(bind.at("submap"), "");
      // A quoted string in every version of Hyprland.
      EXPECT_EQ(bind.at("submap_universal"), "false");
      EXPECT_EQ(bind.at("has_description"), !bind.at("description").get<std::string>().empty());
    }
    // What this program reads of it, through its own strict decoder.
    const auto binds = services::decode_binds(doc);
    ASSERT_TRUE(binds.has_value());
    // 64 is SUPER alone, as h.modmask for 'SUPER + A' shows in the eval case; 65 adds SHIFT's 1
    // and 72 adds ALT's 8.
    EXPECT_EQ((*binds)[0].modmask, 64u);
    EXPECT_EQ((*binds)[0].key, "E");
    EXPECT_EQ((*binds)[0].description, "Files");
    EXPECT_EQ((*binds)[0].dispatcher, c.config_dispatcher);
    EXPECT_EQ((*binds)[1].modmask, 65u) << "SHIFT and SUPER, in any order they were written";
    EXPECT_EQ((*binds)[1].key, "Return");
    EXPECT_EQ((*binds)[1].description, "");
    EXPECT_EQ((*binds)[2].modmask, 72u);
    EXPECT_EQ((*binds)[2].key, "") << "a key code has no key name";
    EXPECT_EQ((*binds)[2].description, "By code");
    EXPECT_EQ((*binds)[2].dispatcher, c.eval_dispatcher);
  }
}

TEST_F(StandinTest, OnePressRunsEveryCommandBoundToTheKeysOnceEachInTheirOrder) {
  // Bound commands are expected to inherit this variable from the environment of the eval call.
  setenv("STANDIN_PROBE", "from the caller", 1);
  const std::string first = (dir_ / "first").string(), second = (dir_ / "second").string();
  // The first command finds the second's mark only when it does not hold the second back.
  const std::string first_command =
      "echo $$ > " + first + ".pid; echo \"$STANDIN_PROBE in $(pwd)\" > " + first +
      ".env; i=0; while [ ! -e " + second + ".runs ] && [ $i -lt 200 ]; do sleep 0.05; " +
      "i=$((i+1)); done; if [ -e " + second + ".runs ]; then echo together; else echo alone; " +
      "fi >> " + first + ".runs";
  // The second command only leaves its mark, one appended line per run.
  const std::string second_command =
      "echo $$ > " + second + ".pid; echo ran >> " + second + ".runs";
  // Two spellings of the same keys, with and without spaces, still make two bindings on one chord.
  const auto reply = eval("hl.bind('SUPER + SHIFT + U', " + lua_exec(first_command) +
                          ") hl.bind('SUPER+SHIFT+U', " + lua_exec(second_command) + ")");
  EXPECT_EQ(reply.text, "ok");
  EXPECT_EQ(reply.status, 0);
  EXPECT_EQ(commands(standin_->bindings()),
            (std::vector<std::string>{first_command, second_command}));

  press_super_shift_u();
  // The first command waits at most 200 × 0.05 s = 10 s for the second's mark, inside ran()'s 15
  // s.
  EXPECT_TRUE(ran({first + ".runs", second + ".runs"}));
  // "together" shows both ran at once; a single line in each file shows neither ran twice.
  EXPECT_EQ(lines_of(first + ".runs"), std::vector<std::string>{"together"});
  EXPECT_EQ(lines_of(second + ".runs"), std::vector<std::string>{"ran"});
  // Started in the order they were bound (process ids grow).
  const auto pid = [](const std::string& file) { return std::stol(lines_of(file).at(0)); };
  EXPECT_LT(pid(first + ".pid"), pid(second + ".pid"));
  // In the environment and folder of the hyprctl call that bound it.
  EXPECT_EQ(lines_of(first + ".env"),
            std::vector<std::string>{"from the caller in " + fs::current_path().string()});
  // Removed so that later cases do not inherit it.
  unsetenv("STANDIN_PROBE");
}

TEST_F(StandinTest, UnbindingTheKeysThenBindingLeavesOnlyTheNewCommand) {
  const auto effects = dir_ / "effects";
  // Return without mods is taken as SUPER + Return, as the binding list below shows.
  write_config({{"bindings",
                 {{{"action", "exec"},
                   {"command", "echo config >> " + effects.string()},
                   {"key", "U"},
                   {"mods", {"SUPER", "SHIFT"}}},
                  {{"action", "exec"}, {"command", "true"}, {"key", "Return"}}}}});
  EXPECT_EQ(
      eval("hl.bind('SUPER + SHIFT + U', " + lua_exec("echo runtime >> " + effects.string()) + ")")
          .text,
      "ok");
  // Runtime bindings are appended after the configuration's, so the key now has two commands.
  EXPECT_EQ(commands(standin_->bindings()),
            (std::vector<std::string>{"echo config >> " + effects.string(), "true",
                                      "echo runtime >> " + effects.string()}));

  // Unbinding drops every binding on those keys, the configuration's included; the new binding
  // then goes to the end.
  const auto reply = eval("hl.unbind('SUPER + SHIFT + U') hl.bind('SUPER + SHIFT + U', " +
                          lua_exec("echo new >> " + effects.string()) + ")");
  EXPECT_EQ(reply.text, "ok");
  EXPECT_EQ(standin_->bindings(),
            Json::parse(R"([{"display": "SUPER + Return", "mods": 64, "key": "Return",
                             "dispatcher": "exec", "command": "true"},
                            {"display": "SUPER + SHIFT + U", "mods": 65, "key": "U",
                             "dispatcher": "exec", "command": "echo new >> )" +
                        effects.string() + R"("}])"));
  press_super_shift_u();
  EXPECT_TRUE(ran({effects}));
  // Only the new command ran: one line, "new".
  EXPECT_EQ(lines_of(effects), std::vector<std::string>{"new"});
}

TEST_F(StandinTest, UnbindMatchesTheKeyStringWithoutWhiteSpaceAndCase) {
  struct Case {
    std::string keys;
    std::vector<std::string> left;
  };
  // Matching ignores spaces and case but not the order of modifiers, so 'SHIFT + SUPER + U'
  // survives the first two cases.
  const Case cases[] = {
      {"super+shift+u", {"SUPER+U", "SHIFT + SUPER + U"}},
      {"  SUPER +  SHIFT + U ", {"SUPER+U", "SHIFT + SUPER + U"}},
      {"SUPER + U", {"SUPER + SHIFT + U", "SHIFT + SUPER + U"}},
      // The same keys by keycode are another string, and keys nothing is bound to are no
      // mistake: nothing goes.
      {"SUPER + code:30", {"SUPER + SHIFT + U", "SUPER+U", "SHIFT + SUPER + U"}},
      {"SUPER + Z", {"SUPER + SHIFT + U", "SUPER+U", "SHIFT + SUPER + U"}},
      {"all", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    const auto e = lua_exec("true");
    // Each case starts from the same three bindings.
    ASSERT_EQ(eval("hl.unbind('all') hl.bind('SUPER + SHIFT + U', " + e + ") hl.bind('SUPER+U', " +
                   e + ") hl.bind('SHIFT + SUPER + U', " + e + ")")
                  .text,
              "ok");
    const auto reply = eval("hl.unbind(" + lua_long(c.keys) + ")");
    EXPECT_EQ(reply.text, "ok");
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(displays(standin_->bindings()), c.left);
  }
}

TEST_F(StandinTest, EvalReportsEachMistakeOnItsOwnLineAndGoesOn) {
  const std::string e = lua_exec("true");
  struct Case {
    std::string chunk;
    std::vector<std::string> errors;  // what each "error: " line says, in order
    std::vector<std::string> bound;
  };
  // errors holds a part of each line; after a bad binding eval goes on with the next, while a
  // runtime error, a syntax error or a timeout ends the chunk.
  const Case cases[] = {
      {"hl.bind('SUPER + nokey', " + e + ") hl.bind('SUPER + A', " + e + ")",
       {"hl.bind: failed to parse key string: "},
       {"SUPER + A"}},
      {"hl.bind('super + A', " + e + ") hl.bind('A + SUPER', " + e + ") hl.bind('SUPER + A', " +
           "'exec') hl.bind('SUPER + B', " + e + ")",
       {"hl.bind: failed to parse key string: ",
        "hl.bind: failed to parse key string: Modifiers must come first in the list",
        "hl.bind: dispatcher must be a dispatcher (e.g. hl.dsp.window.close()) or a lua "
        "function"},
       {"SUPER + B"}},
      // A Lua error ends the chunk; what it bound before stays.
      {"hl.bind('SUPER + A', " + e + ") error('stop here') hl.bind('SUPER + B', " + e + ")",
       {"stop here"},
       {"SUPER + A"}},
      {"hl.bind('SUPER + A', " + e, {"')' expected near <eof>"}, {}},
      {"hl.bind('SUPER + A', " + e + ") while true do end",
       {"[Lua] execution timed out in hyprctl eval"},
       {"SUPER + A"}},
      {"hl.bind('CTRL + ALT + F35', " + e + ") hl.bind('Print', " + e +
           ") hl.bind('SUPER + code:28', " + e + ") hl.bind(' META+ Return ', " + e +
           ") hl.bind('SUPER + xf86audioraisevolume', " + e + ")",
       {},
       {"CTRL + ALT + F35", "Print", "SUPER + code:28", " META+ Return ",
        "SUPER + xf86audioraisevolume"}},
      {"local h = hl.bind('SUPER + A', " + e +
           ", {description = 'mine'}) assert(h.display_key == 'SUPER + A' and h.key == 'A' and "
           "h.description == 'mine' and h.modmask == 64 and h:is_enabled()) "
           "h:set_enabled(false) assert(not h:is_enabled()) h:remove()",
       {},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chunk);
    // Clears the bindings left by the previous case.
    ASSERT_EQ(eval("hl.unbind('all')").text, "ok");
    const auto reply = eval(c.chunk);
    if (c.errors.empty()) {
      EXPECT_EQ(reply.text, "ok");
      EXPECT_EQ(reply.status, 0);
    } else {
      const auto lines = split_lines(reply.text);
      ASSERT_EQ(lines.size(), c.errors.size()) << reply.text;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        // Each error line names the chunk the way Lua names a string chunk.
        EXPECT_TRUE(lines[i].starts_with("error: [string \"")) << lines[i];
        EXPECT_NE(lines[i].find(c.errors[i]), std::string::npos) << lines[i];
      }
      // 0.55 (the stand-in's default) ends with status 0 also after an error.
      EXPECT_EQ(reply.status, 0);
    }
    EXPECT_EQ(displays(standin_->bindings()), c.bound);
  }
}

TEST_F(StandinTest, TheChunkReachesLuaByteForByte) {
  // Quotes, backslashes, "]]", a decimal escape and a line break inside a Lua string.
  const std::string chunk =
      R"lua(hl.bind("SUPER + Q", hl.dsp.exec_cmd("say \"hi\" it's \\ \065" .. [==[ ]] 'x' \n
"two"]==] .. '\t]]'))
x = 1)lua";
  EXPECT_EQ(eval(chunk).text, "ok");
  // hyprctl joins its arguments with single spaces.
  EXPECT_EQ(standin_->run({"eval", "hl.bind('SUPER + W',", "hl.dsp.exec_cmd('a  b'))"}), "ok");
  // \065 became A, the long string kept its \n as two characters along with its real line break,
  // '\t' became a tab, and the double space inside one argument stayed.
  EXPECT_EQ(commands(standin_->bindings()),
            (std::vector<std::string>{"say \"hi\" it's \\ A ]] 'x' \\n\n\"two\"\t]]", "a  b"}));
}

TEST_F(StandinTest, HyprlangKeywordsAppendAndUnbindByModifiersAndExactKey) {
  // hyprlang answers `keyword`, which lua refuses.
  use_provider("hyprlang");
  const auto effects = dir_ / "effects";
  const auto echo = [&](const std::string& word) {
    return "echo " + word + " >> " + effects.string();
  };
  write_config({{"bindings",
                 {{{"action", "exec"},
                   {"command", echo("config")},
                   {"key", "U"},
                   {"mods", {"SUPER", "SHIFT"}}}}}});
  struct Step {
    std::vector<std::string> args;
    std::string reply;
    std::vector<std::string> commands;
  };
  // 'SUPER SHIFT,u' misses because u differs from U; 'SUPER,U' misses because the mask differs;
  // 'SHIFT SUPER,U' hits both bindings, since order does not change the mask.
  const Step steps[] = {
      {{"keyword", "bind", "SUPER_SHIFT,U,exec," + echo("second")},
       "ok",
       {echo("config"), echo("second")}},
      // The key is compared as written, the modifiers as a mask.
      {{"keyword", "unbind", "SUPER SHIFT,u"}, "ok", {echo("config"), echo("second")}},
      {{"keyword", "unbind", "SUPER,U"}, "ok", {echo("config"), echo("second")}},
      {{"keyword", "unbind", "SHIFT SUPER,U"}, "ok", {}},
      {{"keyword", "bind", "SUPER_SHIFT,U,exec," + echo("new")}, "ok", {echo("new")}},
      {{"keyword", "bind", "HYPER,U,exec,true"},
       "Invalid mod, requested mod \"HYPER\" is not a valid mod.",
       {echo("new")}},
      {{"keyword", "bind", "SUPER,U,frobnicate"},
       "Invalid dispatcher, requested \"frobnicate\" does not exist",
       {echo("new")}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.args.back());
    const auto reply = standin_->request(s.args);
    EXPECT_EQ(reply.text, s.reply);
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(commands(standin_->bindings()), s.commands);
  }
  // One real press must run only the binding that is left.
  press_super_shift_u();
  EXPECT_TRUE(ran({effects}));
  EXPECT_EQ(lines_of(effects), std::vector<std::string>{"new"});
}

TEST_F(StandinTest, ReloadRestoresTheConfigurationAndTellsEventListeners) {
  const auto effects = dir_ / "effects";
  write_config(
      {{"bindings",
        {{{"action", "exec"},
          {"command", "echo config >> " + effects.string()},
          {"key", "U"},
          {"mods", {"SUPER", "SHIFT"}},
          {"label", "Leave a mark"}},
         {{"action", "exec"}, {"command", "true"}, {"key", "Return"}},
         {{"action", "exec"}, {"command", "grim"}, {"key", "Print"}, {"mods", Json::array()}}}}});
  // An absent mods means SUPER and an empty array means none; the label comes back as description.
  const auto configured = standin_->bindings();
  EXPECT_EQ(configured, Json::parse(R"([{"display": "SUPER + SHIFT + U", "mods": 65, "key": "U",
                             "dispatcher": "exec", "command": "echo config >> )" +
                                    effects.string() + R"(", "description": "Leave a mark"},
                            {"display": "SUPER + Return", "mods": 64, "key": "Return",
                             "dispatcher": "exec", "command": "true"},
                            {"display": "Print", "mods": 0, "key": "Print",
                             "dispatcher": "exec", "command": "grim"}])"));

  // The listener connects before the reload so that it receives the event.
  standin_->start_events();
  EventClient listener(standin_->event_socket());
  ASSERT_TRUE(listener.connected());
  EXPECT_EQ(eval("hl.unbind('SUPER + Return') hl.bind('SUPER + SHIFT + U', " +
                 lua_exec("echo runtime >> " + effects.string()) + ") kept = {1}")
                .text,
            "ok");
  EXPECT_EQ(eval("assert(kept[1] == 1)").text, "ok") << "Lua globals live on between calls";
  EXPECT_NE(standin_->bindings(), configured);

  EXPECT_EQ(standin_->run({"reload"}), "ok");
  // The event is its name followed by >> and its data, which is empty here.
  EXPECT_EQ(listener.next_line(5s), "configreloaded>>");
  EXPECT_EQ(standin_->bindings(), configured);
  EXPECT_EQ(eval("assert(kept == nil)").text, "ok") << "a reload starts a new Lua state";
  press_super_shift_u();
  EXPECT_TRUE(ran({effects}));
  // After the reload, only the configuration's command is on the key.
  EXPECT_EQ(lines_of(effects), std::vector<std::string>{"config"});
}

TEST_F(StandinTest, CallsAtTheSameTimeKeepEveryBinding) {
  std::vector<std::unique_ptr<Process>> calls;
  std::vector<std::string> wanted;
  // Eight eval processes run at once, each binding its own key in the same state.
  for (int i = 1; i <= 8; ++i) {
    wanted.push_back("SUPER + F" + std::to_string(i));
    calls.push_back(std::make_unique<Process>(
        std::vector<std::string>{(HyprctlStandin::directory() / "hyprctl").string(), "eval",
                                 "hl.bind('" + wanted.back() + "', " + lua_exec("true") + ")"},
        standin_->env(), dir_ / ("call-" + std::to_string(i))));
  }
  for (auto& c : calls) {
    EXPECT_EQ(c->wait_exit(30s), 0);
    EXPECT_EQ(c->stdout_text(), "ok\n");
  }
  auto bound = displays(standin_->bindings());
  std::ranges::sort(bound);
  std::ranges::sort(wanted);
  // Sorted because the order in which they finish is not fixed; each of the eight bindings must
  // survive.
  EXPECT_EQ(bound, wanted);
}

TEST_F(StandinTest, ResetTakesTheBindingsOutOfSway) {
  EXPECT_EQ(eval("hl.bind('SUPER + SHIFT + J', " + lua_exec("true") +
                 ") hl.bind('SUPER + SHIFT + K', " + lua_exec("true") + ")")
                .text,
            "ok");
  // Sway holds a binding it can remove.
  EXPECT_TRUE(swaymsg({"unbindsym", "Mod4+Shift+k"}));
  // K was already unbound in sway by hand; the reset must take J out too.
  standin_->run({"--standin-reset"});
  // unbindsym fails for a binding sway no longer holds.
  EXPECT_FALSE(swaymsg({"unbindsym", "Mod4+Shift+j"})) << "still bound in sway";
  EXPECT_EQ(standin_->bindings(), Json::array());
}

TEST_F(StandinTest, UnsupportedRequestsFailAndAreRecorded) {
  const std::vector<std::vector<std::string>> requests = {
      {"-j", "activewindow"},
      {"-q", "eval", "x = 1"},
      {"eval", "hl.bind('SUPER + Q', hl.dsp.window.close())"},
  };
  for (const auto& args : requests) {
    SCOPED_TRACE(args.back());
    const auto reply = standin_->request(args);
    EXPECT_EQ(reply.status, 1);
    EXPECT_EQ(reply.text, "");
  }
  // Failed calls are recorded too, with their arguments as given.
  EXPECT_EQ(standin_->calls(), requests);
  EXPECT_EQ(standin_->bindings(), Json::array());
}

}  // namespace
}  // namespace marlguide::services
