// The guided tour as a user lives it: the real binary on the headless compositor, the stand-in
// hyprctl turning the tour's temporary binding into a real sway binding, wtype pressing the
// key, and screenshots read back to see where the dimming and the card really are. Every
// screenshot of a run is kept under build/test-results/tour-evidence/<test>/.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>
#include <toml++/toml.hpp>
#include <unordered_map>

#include "harness.hpp"
#include "hyprctl_standin.hpp"
#include "screen.hpp"
#include "test_files.hpp"

namespace marlguide::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using Call = std::vector<std::string>;

constexpr const char* kBackdrop = "com.marlworks.probe.backdrop";
constexpr const char* kTarget = "com.marlworks.probe.target";
constexpr const char* kLate = "com.marlworks.probe.late";
constexpr std::uint32_t kWhite = 0xffffff;
constexpr std::uint32_t kTargetColour = 0xff8800;
constexpr std::uint32_t kLateColour = 0xc000c0;
constexpr int kScreenW = 1920, kScreenH = 1080;

int red(std::uint32_t px) { return (px >> 16) & 0xff; }
int green(std::uint32_t px) { return (px >> 8) & 0xff; }
int blue(std::uint32_t px) { return px & 0xff; }

// The white backdrop seen through the mask: 35% of white, a neutral grey.
bool dimmed(std::uint32_t px) {
  return red(px) >= 80 && red(px) <= 98 && red(px) == green(px) && green(px) == blue(px);
}

struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  int cx() const { return (left + right) / 2; }
  int cy() const { return (top + bottom) / 2; }
};

std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << "[" << b.left << "," << b.top << " - " << b.right << "," << b.bottom << ")";
}

std::optional<Box> box_where(const Image& img, Box within,
                             const std::function<bool(std::uint32_t)>& wanted) {
  std::optional<Box> found;
  for (int y = within.top; y < within.bottom; ++y)
    for (int x = within.left; x < within.right; ++x) {
      if (!wanted(img.at(x, y))) continue;
      if (!found) found = Box{x, y, x + 1, y + 1};
      found->left = std::min(found->left, x);
      found->top = std::min(found->top, y);
      found->right = std::max(found->right, x + 1);
      found->bottom = std::max(found->bottom, y + 1);
    }
  return found;
}

// A colour as it looks through the mask.
bool dimmed_from(std::uint32_t px, std::uint32_t colour) {
  const auto near = [](int got, int full) { return std::abs(got - full * 35 / 100) <= 4; };
  return near(red(px), red(colour)) && near(green(px), green(colour)) &&
         near(blue(px), blue(colour));
}

bool probe_colour(std::uint32_t px) { return px == kTargetColour || px == kLateColour; }

// Something the test put on screen, seen through the mask.
bool under_mask(std::uint32_t px) {
  return dimmed(px) || dimmed_from(px, kTargetColour) || dimmed_from(px, kLateColour);
}

// What the test itself put on screen: the backdrop and the probe windows, bare or dimmed.
bool scenery(std::uint32_t px) { return px == kWhite || probe_colour(px) || under_mask(px); }

// The callout card: the extent of the most common colour on screen that is not scenery. None
// when no card is on screen.
std::optional<Box> card(const Image& img) {
  std::unordered_map<std::uint32_t, int> counts;
  for (auto px : img.pixels)
    if (!scenery(px)) ++counts[px];
  std::uint32_t colour = 0;
  int most = 0;
  for (const auto& [px, n] : counts)
    if (n > most) most = n, colour = px;
  if (most < 20000) return std::nullopt;
  return box_where(img, {0, 0, img.width, img.height},
                   [colour](std::uint32_t px) { return px == colour; });
}

// The suggested "Next"/"Finish" button: the blue of the accent inside the card.
std::optional<Box> main_button(const Image& img, const Box& in) {
  return box_where(img, in, [](std::uint32_t px) {
    return blue(px) > red(px) + 80 && blue(px) > green(px) + 30;
  });
}

// The "Show me" button: a plain button above the row of Back and Next, found as the first row
// of the card holding a long run of near-white pixels, which text never has.
std::optional<Box> show_me_button(const Image& img, const Box& card) {
  const auto main = main_button(img, card);
  if (!main) return std::nullopt;
  const Box in{card.left, card.top, card.right, main->top - 4};
  const auto light = [&](int x, int y) {
    const auto px = img.at(x, y);
    return red(px) > 225 && green(px) > 225 && blue(px) > 225;
  };
  for (int y = in.top; y < in.bottom; ++y) {
    int run = 0;
    for (int x = in.left; x < in.right; ++x) {
      run = light(x, y) ? run + 1 : 0;
      if (run < 40) continue;
      int right = x;
      while (right + 1 < in.right && light(right + 1, y)) ++right;
      int bottom = y;
      while (bottom + 1 < in.bottom && light(x, bottom + 1)) ++bottom;
      return Box{x - run + 1, y, right + 1, bottom + 1};
    }
  }
  return std::nullopt;
}

// Pixels of the coloured confirmation line: everything else above the buttons (title, body,
// key chip, counter) is white or grey.
int confirmation_ink(const Image& img, const Box& in) {
  const auto button = main_button(img, in);
  const int bottom = button ? button->top : in.bottom;
  int n = 0;
  for (int y = in.top; y < bottom; ++y)
    for (int x = in.left; x < in.right; ++x) {
      const auto px = img.at(x, y);
      const int spread =
          std::max({red(px), green(px), blue(px)}) - std::min({red(px), green(px), blue(px)});
      if (spread > 60 && !scenery(px)) ++n;
    }
  return n;
}

bool centred(const Box& b) {
  return std::abs(b.cx() - kScreenW / 2) <= 2 && std::abs(b.cy() - kScreenH / 2) <= 2;
}

// Whether exactly the rectangle is uncovered: its colour shows just inside each edge and the
// dimmed backdrop just outside (where the screen goes on).
::testing::AssertionResult spotlit(const Image& img, const SwayWindow& w, std::uint32_t colour) {
  const int x0 = w.x, y0 = w.y, x1 = w.x + w.width, y1 = w.y + w.height;
  const int mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
  struct Probe {
    int x, y;
    bool inside;
  };
  std::vector<Probe> probes = {
      {x0, my, true}, {x1 - 1, my, true}, {mx, y0, true}, {mx, y1 - 1, true}, {mx, my, true}};
  if (x0 > 0) probes.push_back({x0 - 1, my, false});
  if (x1 < kScreenW) probes.push_back({x1, my, false});
  if (y0 > 0) probes.push_back({mx, y0 - 1, false});
  if (y1 < kScreenH) probes.push_back({mx, y1, false});
  for (const auto& p : probes) {
    const auto px = img.at(p.x, p.y);
    if (p.inside ? px != colour : !under_mask(px))
      return ::testing::AssertionFailure()
             << "pixel " << p.x << "," << p.y << " is " << std::hex << px << std::dec
             << (p.inside ? ", expected the window's own colour" : ", expected dimmed");
  }
  return ::testing::AssertionSuccess();
}

bool fully_dimmed(const Image& img) {
  for (auto [x, y] : {std::pair{10, 10},
                      {kScreenW - 10, 10},
                      {10, kScreenH - 10},
                      {kScreenW - 10, kScreenH - 10},
                      {kScreenW / 2, 10}})
    if (!dimmed(img.at(x, y))) return false;
  return true;
}

class TourTest : public AppTest {
 protected:
  // How the stand-in Hyprland reads its configuration.
  virtual std::string provider() const { return "lua"; }
  // The command of the user's binding on super + shift + u: one line in `pressed()` a run.
  virtual std::string user_command() const { return "echo run >> " + pressed().string(); }

  void SetUp() override {
    AppTest::SetUp();
    standin_ = std::make_unique<HyprctlStandin>(home(), provider());
    for (const auto& [k, v] : standin_->env()) env_[k] = v;
    // The binding runs `marlguide --tour-event` and "Show me" runs `probe-window`: the ones
    // just built, found on PATH.
    env_["PATH"] = HyprctlStandin::directory().string() + ":" + build_root().string() + ":" +
                   (build_root() / "tests/integration").string() + ":" + std::getenv("PATH");
    env_["MARLGUIDE_CONTENT_DIR"] = (source_root() / "content").string();

    const auto tours = home() / ".local/share/marlguide/content/tours";
    fs::create_directories(tours);
    fs::copy_file(source_root() / "tests/integration/fixtures/tour.toml",
                  tours / "onboarding.toml");
    fs::create_directories(home() / ".config/hypr");
    std::ofstream(home() / ".config/hypr/binds.json") << nlohmann::json{
        {"bindings",
         {{{"action", "exec"},
           {"command", user_command()},
           {"key", "U"},
           {"mods", {"SUPER", "SHIFT"}},
           {"label", "Leave a mark"}}}}}.dump(2);

    // The card and its buttons are found on screen by colour, so the test fixes them with a
    // runtime stylesheet of its own instead of depending on the generated palette.
    fs::create_directories(runtime_css_.parent_path());
    std::ofstream(runtime_css_) << kTestTheme;

    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    evidence_ = build_root() / "test-results" / "tour-evidence" / info->name();
    fs::remove_all(evidence_);
    fs::create_directories(evidence_);

    // Windows of the probe classes float; the backdrop stays tiled under everything.
    ASSERT_TRUE(swaymsg({"for_window", "[app_id=com.marlworks.probe.late]", "floating", "enable"}));
  }

  void TearDown() override {
    for (auto& p : probes_) p->kill_now();
    // A probe that "Show me" started belongs to no Process of this test.
    if (auto shown = window_of(kLate); shown && shown->pid > 0) ::kill(shown->pid, SIGTERM);
    EXPECT_TRUE(wait_until([] { return !window_of(kLate); }));
    std::error_code ignored;
    fs::remove(runtime_css_, ignored);
    // The stand-in's bindings go before the home that holds its state, and after the last
    // program that could bind anything.
    stop_processes();
    standin_.reset();
    AppTest::TearDown();
  }

  static constexpr const char* kTestTheme =
      "@define-color bg #0c0c0c;\n@define-color on-bg #f5f5f5;\n"
      "@define-color surface #1c1c1c;\n@define-color on-surface #f5f5f5;\n"
      "@define-color accent #3584e4;\n@define-color on-accent #ffffff;\n"
      "@define-color green #33d17a;\n"
      "window { background-color: @bg; color: @on-bg; }\n"
      "button { background-image: none; background-color: #f0f0f0; color: #1c1c1c; }\n"
      "button.flat { background-color: transparent; color: @on-surface; }\n"
      "button.suggested-action { background-color: @accent; color: @on-accent; }\n";
  const fs::path runtime_css_ = fs::path(std::getenv("XDG_RUNTIME_DIR")) / "marl" / "theme.css";

  fs::path pressed() const { return home() / "pressed"; }
  void write_state(const std::string& text) const {
    fs::create_directories(state_path().parent_path());
    std::ofstream(state_path()) << text;
  }
  fs::path state_path() const { return home() / ".config/marlguide/state.toml"; }
  std::string saved_binding() const { return "SUPER_SHIFT,U,exec," + user_command(); }
  std::string tour_command() const {
    return user_command() + " ; marlguide --tour-event probe-pressed";
  }
  // The commands bound to super + shift + u in the stand-in Hyprland, in binding order.
  std::vector<std::string> bound() const {
    std::vector<std::string> out;
    for (const auto& b : standin_->bindings()) {
      const std::string key = b.value("key", "");
      if (b.value("mods", 0) == 65 && (key == "U" || key == "u"))
        out.push_back(b.value("command", ""));
    }
    return out;
  }
  std::vector<std::string> only(const std::string& command) const { return {command}; }
  // How many times the user's command has run.
  int runs() const {
    std::ifstream in(pressed());
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line == "run";
    return n;
  }

  // A probe window; waits until sway shows it.
  SwayWindow open_probe(const char* app_id, std::uint32_t colour, int w = -1, int h = -1) {
    char css[8];
    std::snprintf(css, sizeof css, "#%06x", colour);
    std::vector<std::string> argv{(build_root() / "tests/integration/probe-window").string(),
                                  app_id, css};
    if (w > 0) argv.insert(argv.end(), {std::to_string(w), std::to_string(h)});
    probes_.push_back(std::make_unique<Process>(
        argv, env_, home() / "logs" / ("probe-" + std::to_string(probes_.size()))));
    std::optional<SwayWindow> shown;
    EXPECT_TRUE(wait_until([&] { return (shown = window_of(app_id)).has_value(); }, 10s)) << app_id;
    return shown.value_or(SwayWindow{});
  }

  static std::optional<SwayWindow> window_of(const std::string& app_id) {
    for (auto& w : sway_windows())
      if (w.app_id == app_id) return w;
    return std::nullopt;
  }

  // Floats the probe at the rectangle and waits until sway has it there. A window still busy
  // with its first frames can miss the resize, so the commands are given again until it holds.
  SwayWindow place(const char* app_id, int x, int y, int w, int h) {
    const std::string criteria = std::string("[app_id=") + app_id + "]";
    std::optional<SwayWindow> placed;
    bool there = false;
    for (int attempt = 0; attempt < 3 && !there; ++attempt) {
      EXPECT_TRUE(swaymsg({criteria, "floating", "enable"}));
      EXPECT_TRUE(swaymsg({criteria, "resize", "set", std::to_string(w), std::to_string(h)}));
      EXPECT_TRUE(swaymsg({criteria, "move", "position", std::to_string(x), std::to_string(y)}));
      there = wait_until([&] {
        placed = window_of(app_id);
        return placed && placed->x == x && placed->y == y && placed->width == w &&
               placed->height == h;
      });
    }
    EXPECT_TRUE(there) << app_id << " did not take its place";
    return placed.value_or(SwayWindow{});
  }

  // Captures the screen until `seen` holds for it (or the time is up); the last capture stays
  // in the evidence folder under `name`.
  std::optional<Image> wait_for_screen(const std::string& name,
                                       const std::function<bool(const Image&)>& seen,
                                       std::chrono::milliseconds timeout = 10s) {
    const auto path = evidence_ / (name + ".png");
    std::optional<Image> last;
    const bool ok = wait_until(
        [&] {
          last = capture_screen(path);
          return last && seen(*last);
        },
        timeout);
    fs::remove(path.string() + ".log/stdout");
    fs::remove(path.string() + ".log/stderr");
    fs::remove(path.string() + ".log");
    if (!ok) ADD_FAILURE() << "the screen never showed " << name << "; see " << path;
    return ok ? last : std::nullopt;
  }

  // The compositor has no pointer of its own; the stand-in becomes one for the click.
  void click(int x, int y) {
    Process p({(source_root() / "tools/pointer-standin/click").string(), std::to_string(x),
               std::to_string(y)},
              {}, home() / "logs" / ("click-" + std::to_string(++clicks_)));
    ASSERT_EQ(p.wait_exit(), 0) << p.stderr_text();
  }

  void click_main_button(const Image& img) {
    const auto c = card(img);
    ASSERT_TRUE(c.has_value());
    const auto b = main_button(img, *c);
    ASSERT_TRUE(b.has_value()) << "no Next/Finish button in the card " << *c;
    click(b->cx(), b->cy());
  }

  // Types the keys in one go. A fresh virtual keyboard loses keys sent before its keymap has
  // reached the client, so the keys wait a moment first.
  void keys(std::vector<std::string> args) {
    args.insert(args.begin(), {"wtype", "-s", "300"});
    Process p(args, {}, home() / "logs" / ("wtype-" + std::to_string(++wtypes_)));
    ASSERT_EQ(p.wait_exit(), 0);
  }

  // Presses super + shift + u until the bound command has run (a fresh virtual keyboard may
  // lose the first press), then waits a moment for anything else the press may still run.
  // Whether it ran exactly once more.
  bool press_bound_key() {
    const int before = runs();
    const bool ran = wait_until(
        [&] {
          keys({"-M", "logo", "-M", "shift", "u", "-m", "shift", "-m", "logo"});
          return wait_until([&] { return runs() > before; }, 700ms);
        },
        15s);
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(ran) << "the bound command never ran";
    EXPECT_EQ(runs(), before + 1) << "one press ran the command " << runs() - before << " times";
    return ran && runs() == before + 1;
  }

  std::optional<toml::table> state() const {
    try {
      return toml::parse(read_file(state_path()));
    } catch (const toml::parse_error&) {
      return std::nullopt;
    }
  }
  std::optional<std::int64_t> saved_step() const {
    auto s = state();
    return s ? (*s)["onboarding"]["step"].value<std::int64_t>() : std::nullopt;
  }
  bool completed() const {
    auto s = state();
    return s && (*s)["onboarding"]["completed"].value_or(false);
  }
  // The pending record (key part, saved text) when both keys are there.
  std::optional<std::pair<std::string, std::string>> pending() const {
    auto s = state();
    if (!s) return std::nullopt;
    auto key = (*s)["tour"]["pending_rebind_key"].value<std::string>();
    auto original = (*s)["tour"]["pending_rebind_original"].value<std::string>();
    if (!key || !original) return std::nullopt;
    return std::pair{*key, *original};
  }
  bool has_tour_key() const {
    auto s = state();
    return s && ((*s)["tour"]["pending_rebind_key"] || (*s)["tour"]["pending_rebind_original"]);
  }

  // The binding calls made so far (eval, or keyword under hyprland.conf).
  std::vector<Call> binds() const {
    std::vector<Call> out;
    for (auto& c : standin_->calls())
      if (!c.empty() && (c[0] == "eval" || (c[0] == "keyword" && c.size() > 1 && c[1] == "bind")))
        out.push_back(c);
    return out;
  }

  std::unique_ptr<HyprctlStandin> standin_;
  std::vector<std::unique_ptr<Process>> probes_;
  fs::path evidence_;
  int wtypes_ = 0;
  int clicks_ = 0;
};

TEST_F(TourTest, AutostartRunsTheWholeTourOnTheRealScreen) {
  open_probe(kBackdrop, kWhite);
  open_probe(kTarget, kTargetColour);
  const SwayWindow target = place(kTarget, 100, 50, 800, 600);
  Process& primary = start({"--autostart"});

  // 1. No state file: the tour starts at its first step, spotlighting the window.
  wait_for_screen("01-spotlight", [&](const Image& img) {
    const auto c = card(img);
    return c && c->left == 100 && c->top == 662 && spotlit(img, target, kTargetColour);
  });
  EXPECT_EQ(saved_step(), 0);
  EXPECT_TRUE(app_windows().empty()) << "the main window stays hidden";

  // 2. The next step's window is missing: a centred card over a full mask, and a poll.
  auto shot = capture_screen(home() / "scratch.png");
  ASSERT_TRUE(shot.has_value());
  click_main_button(*shot);
  EXPECT_TRUE(wait_until([&] { return saved_step() == 1; }));
  wait_for_screen("02-waiting-for-the-window", [&](const Image& img) {
    const auto c = card(img);
    return c && centred(*c) && fully_dimmed(img) &&
           img.at(target.x + 10, target.y + 10) != kTargetColour;
  });
  // Polled again and again (every 400 ms; the bound allows for a slow machine or sanitizers).
  const auto polls_before = standin_->calls().size();
  EXPECT_TRUE(wait_until([&] { return standin_->calls().size() >= polls_before + 2; }, 3s))
      << standin_->calls().size() - polls_before << " polls";

  // Once the window opens, the card moves beside it and the dimming leaves it uncovered.
  const SwayWindow late = open_probe(kLate, kLateColour, 600, 400);
  wait_for_screen("03-window-appeared", [&](const Image& img) {
    const auto now = window_of(kLate).value_or(late);
    const auto c = card(img);
    return c && c->left == std::min(now.x, kScreenW - 380) && c->top == now.y + now.height + 12 &&
           spotlit(img, now, kLateColour);
  });

  // 3. The key step rebinds the user's key through hyprctl, after recording the way back.
  shot = capture_screen(home() / "scratch.png");
  ASSERT_TRUE(shot.has_value());
  click_main_button(*shot);
  EXPECT_TRUE(wait_until([&] { return pending().has_value(); }));
  EXPECT_EQ(pending(), (std::pair{std::string("SUPER_SHIFT,U"), saved_binding()}));
  EXPECT_TRUE(wait_until([&] { return bound() == only(tour_command()); })) << bound().size();
  const auto before = wait_for_screen("04-press-the-key", [&](const Image& img) {
    const auto c = card(img);
    return c && centred(*c) && fully_dimmed(img) && confirmation_ink(img, *c) == 0;
  });
  ASSERT_TRUE(before.has_value());
  const int plain_height = card(*before)->bottom - card(*before)->top;

  // The user presses it: the program runs, then the event reaches the running instance.
  ASSERT_TRUE(press_bound_key());
  wait_for_screen("05-nice-work", [&](const Image& img) {
    const auto c = card(img);
    return c && centred(*c) && fully_dimmed(img) && confirmation_ink(img, *c) > 50 &&
           c->bottom - c->top > plain_height;
  });
  EXPECT_EQ(saved_step(), 2) << "the event confirms the step; it does not advance";

  // 4. "Next" puts the user's binding back and forgets the record.
  shot = capture_screen(home() / "scratch.png");
  ASSERT_TRUE(shot.has_value());
  click_main_button(*shot);
  EXPECT_TRUE(wait_until([&] { return saved_step() == 3; }));
  EXPECT_TRUE(wait_until([&] { return bound() == only(user_command()); }));
  EXPECT_FALSE(has_tour_key()) << read_file(state_path());
  const auto last = wait_for_screen("06-last-step", [&](const Image& img) {
    const auto c = card(img);
    return c && centred(*c) && confirmation_ink(img, *c) == 0;
  });
  ASSERT_TRUE(last.has_value());

  // "Finish" ends the tour and marks it completed; the saved step stays.
  click_main_button(*last);
  EXPECT_TRUE(wait_until([&] { return completed(); }));
  EXPECT_EQ(saved_step(), 3);
  wait_for_screen("07-finished",
                  [&](const Image& img) { return !card(img) && img.at(10, 10) == kWhite; });

  // A later --autostart shows nothing.
  Process& again = run({"--autostart"});
  EXPECT_EQ(again.wait_exit(0ms), 0);
  std::this_thread::sleep_for(1s);
  wait_for_screen("08-autostart-after-finishing",
                  [&](const Image& img) { return !card(img) && img.at(10, 10) == kWhite; });
  EXPECT_TRUE(primary.running());
  EXPECT_THAT(primary.stderr_text(), Not(HasSubstr("CRITICAL")));
  EXPECT_THAT(primary.stderr_text(), Not(HasSubstr("WARNING")));
}

TEST_F(TourTest, AKilledTourPutsTheBindingBackFirstWhenStartedAgain) {
  open_probe(kBackdrop, kWhite);
  write_state("onboarding = { step = 2 }\n");
  Process& first = start({"--autostart"});
  EXPECT_TRUE(wait_until([&] { return bound() == only(tour_command()); }));
  EXPECT_EQ(pending(), (std::pair{std::string("SUPER_SHIFT,U"), saved_binding()}));
  wait_for_screen("01-rebind-step", [&](const Image& img) { return card(img).has_value(); });

  // A crash: no shutdown handler runs, the record stays.
  ::kill(first.pid(), SIGKILL);
  EXPECT_TRUE(first.wait_exit().has_value());
  EXPECT_TRUE(pending().has_value());
  wait_for_screen("02-after-the-crash",
                  [&](const Image& img) { return !card(img) && img.at(10, 10) == kWhite; });

  start({"--autostart"});
  EXPECT_TRUE(wait_until([&] { return binds().size() == 3; }));
  EXPECT_TRUE(wait_until([&] { return bound() == only(tour_command()); }))
      << "the saved binding goes back before the step binds the key again";
  EXPECT_EQ(pending(), (std::pair{std::string("SUPER_SHIFT,U"), saved_binding()}));
  wait_for_screen("03-resumed", [&](const Image& img) { return card(img).has_value(); });
}

TEST_F(TourTest, AskedToEndTheTourPutsTheBindingBackAndForgetsIt) {
  // kill's SIGTERM, a terminal's Ctrl+C and a closed session's SIGHUP end the run as closing
  // the last window does.
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    write_state("onboarding = { step = 2 }\n");
    Process& tour = start({"--autostart"});
    ASSERT_TRUE(
        wait_until([&] { return pending().has_value() && bound() == only(tour_command()); }));
    ::kill(tour.pid(), signal);
    EXPECT_EQ(tour.wait_exit(10s), 0);
    EXPECT_EQ(bound(), only(user_command())) << "the user's own binding is back";
    EXPECT_FALSE(has_tour_key());
    stop_processes();
  }
}

TEST_F(TourTest, ARestartWithoutTheTourPutsTheBindingBackAndForgetsIt) {
  open_probe(kBackdrop, kWhite);
  write_state("onboarding = { step = 2 }\n");
  Process& first = start({"--autostart"});
  // The binding is recorded first and replaced right after; the kill comes once both are done.
  EXPECT_TRUE(wait_until([&] { return pending().has_value() && bound() == only(tour_command()); }));
  ::kill(first.pid(), SIGKILL);
  first.wait_exit();

  // Opening the help centre normally: the binding is put back when the window is built.
  start({});
  ASSERT_TRUE(wait_for_windows(1));
  EXPECT_TRUE(wait_until([&] { return bound() == only(user_command()); }))
      << "exactly the user's own binding is left";
  EXPECT_FALSE(has_tour_key());

  // The key now runs the user's own command again, through the real compositor binding.
  ASSERT_TRUE(press_bound_key());
  EXPECT_EQ(saved_step(), 2);
}

TEST_F(TourTest, AScreenshotBesideARunningTourLeavesItsBindingAlone) {
  open_probe(kBackdrop, kWhite);
  write_state("onboarding = { step = 2 }\n");
  Process& tour = start({"--autostart"});
  ASSERT_TRUE(wait_until([&] { return pending().has_value() && bound() == only(tour_command()); }));
  const auto recorded = pending();

  // A screenshot run is a process of its own that builds a main window too.
  const fs::path out = home() / "beside-the-tour.png";
  Process& shot = start({"--screenshot", "home", "--output", out.string()});
  EXPECT_EQ(shot.wait_exit(20000ms), 0) << shot.stderr_text();
  EXPECT_EQ(binds().size(), 1u) << "the screenshot run put the user's binding back mid-tour";
  EXPECT_EQ(bound(), only(tour_command()));
  EXPECT_EQ(pending(), recorded);
  EXPECT_TRUE(tour.running());
}

TEST_F(TourTest, AMissingWindowIsOfferedWithShowMeAfterTenSeconds) {
  open_probe(kBackdrop, kWhite);
  write_state("onboarding = { step = 1 }\n");
  start({"--autostart"});
  const auto waiting = wait_for_screen("01-waiting", [&](const Image& img) {
    const auto c = card(img);
    return c && centred(*c) && !show_me_button(img, *c);
  });
  ASSERT_TRUE(waiting.has_value());
  const int plain_height = card(*waiting)->bottom - card(*waiting)->top;

  // The hint row arrives after ten seconds and makes the card taller.
  const auto hint = wait_for_screen(
      "02-still-there",
      [&](const Image& img) {
        const auto c = card(img);
        return c && centred(*c) && c->bottom - c->top > plain_height + 20 &&
               show_me_button(img, *c);
      },
      15s);
  ASSERT_TRUE(hint.has_value());
  const auto show_me = *show_me_button(*hint, *card(*hint));

  // "Show me" starts the step's program; the poll then finds its window.
  click(show_me.cx(), show_me.cy());
  wait_for_screen("03-shown", [&](const Image& img) {
    const auto late = window_of(kLate);
    const auto c = card(img);
    return late && c && c->top == late->y + late->height + 12 && spotlit(img, *late, kLateColour);
  });
  EXPECT_EQ(saved_step(), 1);
}

TEST_F(TourTest, TheCalloutWorksFromTheKeyboardAlone) {
  open_probe(kBackdrop, kWhite);
  write_state("onboarding = { step = 2 }\n");
  start({"--autostart"});
  wait_for_screen("01-press-the-key", [&](const Image& img) { return card(img).has_value(); });
  // The event arrives: "Next" takes the focus inside the card.
  run({"--tour-event", "probe-pressed"});
  const auto confirmed = wait_for_screen("02-confirmed", [&](const Image& img) {
    const auto c = card(img);
    return c && confirmation_ink(img, *c) > 50;
  });
  ASSERT_TRUE(confirmed.has_value());

  // The card takes the keyboard when it is clicked (on its title, which does nothing else).
  const auto c = *card(*confirmed);
  click(c.left + 40, c.top + 24);
  // From "Next" back to "Back", and press it.
  keys({"-M", "shift", "-k", "Tab", "-m", "shift", "-s", "100", "-k", "Return"});
  EXPECT_TRUE(wait_until([&] { return saved_step() == 1; })) << "Enter pressed the focused Back";

  const auto back = wait_for_screen("03-back-one-step", [&](const Image& img) {
    const auto b = card(img);
    return b && confirmation_ink(img, *b) == 0;
  });
  ASSERT_TRUE(back.has_value());
  const auto b = *card(*back);
  click(b.left + 40, b.top + 24);
  keys({"-k", "Escape"});
  wait_for_screen("04-put-away",
                  [&](const Image& img) { return !card(img) && img.at(10, 10) == kWhite; });
  EXPECT_FALSE(completed()) << "Escape only puts the tour away";
  EXPECT_EQ(saved_step(), 1);
}

TEST_F(TourTest, StepsThatWaitForNothingOfTheUsersAreDrivenByKeysAlone) {
  open_probe(kBackdrop, kWhite);
  // Steps with nothing to wait for: the card holds the keyboard, and no pointer is needed.
  std::ofstream(home() / ".local/share/marlguide/content/tours/onboarding.toml")
      << "[[step]]\nid = \"welcome\"\ntitle = \"Welcome\"\nbody = \"Hello.\"\n\n"
         "[[step]]\nid = \"middle\"\ntitle = \"In between\"\nbody = \"More.\"\n\n"
         "[[step]]\nid = \"finish\"\ntitle = \"That was all\"\nbody = \"Bye.\"\n";
  start({"--autostart"});
  // Each step's card shows other text: a step is on screen once the card differs from the
  // last one seen, and the keys wait a moment more for the compositor to give it the keyboard.
  std::vector<std::uint32_t> last_card;
  const auto card_pixels = [](const Image& img, const Box& c) {
    std::vector<std::uint32_t> px;
    for (int y = c.top; y < c.bottom; ++y)
      for (int x = c.left; x < c.right; ++x) px.push_back(img.at(x, y));
    return px;
  };
  const auto new_card = [&](const std::string& name) {
    const auto shot = wait_for_screen(name, [&](const Image& img) {
      const auto c = card(img);
      return c && card_pixels(img, *c) != last_card;
    });
    if (shot) last_card = card_pixels(*shot, *card(*shot));
    const char* scale = std::getenv("MARLGUIDE_TEST_TIME_SCALE");
    std::this_thread::sleep_for(400ms * (scale ? std::max(1, std::atoi(scale)) : 1));
  };
  new_card("01-welcome");

  keys({"-k", "Return"});  // Next, which has the focus
  EXPECT_TRUE(wait_until([&] { return saved_step() == 1; })) << "Enter did Next";
  new_card("02-in-between");
  keys({"-M", "shift", "-k", "Tab", "-m", "shift", "-s", "100", "-k", "Return"});
  EXPECT_TRUE(wait_until([&] { return saved_step() == 0; })) << "Shift+Tab reached Back";
  new_card("03-welcome-again");
  keys({"-k", "Return"});
  EXPECT_TRUE(wait_until([&] { return saved_step() == 1; }));
  new_card("04-in-between-again");

  // Escape puts the tour away for now: not completed, so the next login shows it again.
  keys({"-k", "Escape"});
  wait_for_screen("05-put-away",
                  [&](const Image& img) { return !card(img) && img.at(10, 10) == kWhite; });
  EXPECT_FALSE(completed());
  EXPECT_EQ(saved_step(), 1);
  run({"--autostart"});
  last_card.clear();
  new_card("06-back-at-login");
  EXPECT_EQ(saved_step(), 1);

  keys({"-k", "Return"});
  EXPECT_TRUE(wait_until([&] { return saved_step() == 2; }));
  new_card("07-last");
  keys({"-k", "Return"});  // Finish
  EXPECT_TRUE(wait_until([&] { return completed(); }));
}

// The key step on each configuration Hyprland may run: a Lua configuration (eval), the old
// hyprland.conf (keyword) and a Hyprland from before 0.55 (no status, keyword).
class TourOnEachProvider : public TourTest, public ::testing::WithParamInterface<const char*> {
 protected:
  std::string provider() const override { return GetParam(); }
};

TEST_P(TourOnEachProvider, OnePressRunsTheUsersCommandOnceAndConfirmsTheStep) {
  open_probe(kBackdrop, kWhite);
  write_state("onboarding = { step = 2 }\n");
  start({"--autostart"});
  ASSERT_TRUE(wait_until([&] { return bound() == only(tour_command()); }))
      << "bound: " << ::testing::PrintToString(bound());
  wait_for_screen("01-press-the-key", [&](const Image& img) { return card(img).has_value(); });

  // During the step: the program runs once, and the tour hears of it.
  ASSERT_TRUE(press_bound_key());
  const auto confirmed = wait_for_screen("02-confirmed", [&](const Image& img) {
    const auto c = card(img);
    return c && confirmation_ink(img, *c) > 50;
  });
  ASSERT_TRUE(confirmed.has_value());

  // After Next: the user's binding alone, and one press runs it once and nothing else.
  click_main_button(*confirmed);
  ASSERT_TRUE(wait_until([&] { return saved_step() == 3; }));
  ASSERT_TRUE(wait_until([&] { return bound() == only(user_command()); }))
      << "bound: " << ::testing::PrintToString(bound());
  const auto calls_before = standin_->calls().size();
  ASSERT_TRUE(press_bound_key());
  for (std::size_t i = calls_before; i < standin_->calls().size(); ++i)
    EXPECT_NE(standin_->calls()[i].front(), "eval") << "nothing rebinds after the step";
  wait_for_screen("03-last-step", [&](const Image& img) {
    const auto c = card(img);
    return c && confirmation_ink(img, *c) == 0;
  });
}

INSTANTIATE_TEST_SUITE_P(Providers, TourOnEachProvider,
                         ::testing::Values("lua", "hyprlang", "legacy"),
                         [](const auto& info) { return std::string(info.param); });

// The tour in the user's language: the step's texts come from the translation beside the tour
// file, what the step does from the tour file alone.
TEST_F(TourTest, AGermanStepShowsItsGermanTextsAndStillRebindsAndConfirms) {
  open_probe(kBackdrop, kWhite);
  // German by LANGUAGE, which gettext and the content honour under a locale other than C.
  env_["LANG"] = "en_US.UTF-8";
  env_["LANGUAGE"] = "de";
  env_["LC_ALL"] = "";
  env_["LC_MESSAGES"] = "";
  const auto tours = home() / ".local/share/marlguide/content/tours";
  const auto pixels = [](const Image& img, const Box& c) {
    std::vector<std::uint32_t> px;
    for (int y = c.top; y < c.bottom; ++y)
      for (int x = c.left; x < c.right; ++x) px.push_back(img.at(x, y));
    return px;
  };

  // What the card looks like when the tour file itself holds the German texts: once it has
  // settled (the same card in two captures running), and before the key is pressed.
  const std::string english = read_file(tours / "onboarding.toml");
  const toml::table translation =
      toml::parse_file((source_root() / "tests/integration/fixtures/tour.de.toml").string());
  const auto german = [&](const char* key) {
    return *translation["step"][0][key].value<std::string>();
  };
  std::string written = english;
  written.replace(written.find("Press the key"), 13, german("title"));
  const std::string body = "Press [Show Keybind]super + shift + u[/Show Keybind] now.";
  written.replace(written.find(body), body.size(), german("body"));
  std::ofstream(tours / "onboarding.toml") << written;
  write_state("onboarding = { step = 2 }\n");
  start({"--autostart"});
  std::optional<std::vector<std::uint32_t>> last;
  const auto reference = wait_for_screen("01-german-in-the-tour-file", [&](const Image& img) {
    const auto c = card(img);
    if (!c || confirmation_ink(img, *c) != 0) return false;
    const bool settled = last == pixels(img, *c);
    last = pixels(img, *c);
    return settled;
  });
  ASSERT_TRUE(reference.has_value());
  const Box want = *card(*reference);
  stop_processes();
  wait_for_screen("02-put-away",
                  [&](const Image& img) { return !card(img) && img.at(10, 10) == kWhite; });

  // The English tour with its German translation: the same card...
  std::ofstream(tours / "onboarding.toml") << english;
  fs::copy_file(source_root() / "tests/integration/fixtures/tour.de.toml",
                tours / "onboarding.de.toml");
  write_state("onboarding = { step = 2 }\n");
  Process& app = start({"--autostart"});
  ASSERT_TRUE(wait_until([&] { return bound() == only(tour_command()); }))
      << "bound: " << ::testing::PrintToString(bound());
  wait_for_screen("03-german-from-the-translation", [&](const Image& img) {
    const auto c = card(img);
    return c && c->left == want.left && c->top == want.top && c->right == want.right &&
           c->bottom == want.bottom && pixels(img, *c) == pixels(*reference, want);
  });

  // ...over the tour file's key and event: the press runs the user's command and confirms.
  ASSERT_TRUE(press_bound_key());
  const auto confirmed = wait_for_screen("04-confirmed", [&](const Image& img) {
    const auto c = card(img);
    return c && confirmation_ink(img, *c) > 50;
  });
  ASSERT_TRUE(confirmed.has_value());
  click_main_button(*confirmed);
  ASSERT_TRUE(wait_until([&] { return saved_step() == 3; }));
  EXPECT_TRUE(wait_until([&] { return bound() == only(user_command()); }))
      << "bound: " << ::testing::PrintToString(bound());
  EXPECT_THAT(app.stderr_text(), Not(HasSubstr("failed to parse")));
}

TEST_F(TourTest, ABindingHyprlandRefusesLeavesNoRecordAndNextStillWorks) {
  open_probe(kBackdrop, kWhite);
  // A key Hyprland cannot read: eval answers "error: ...".
  std::ofstream(home() / ".config/hypr/binds.json") << nlohmann::json{
      {"bindings",
       {{{"action", "exec"},
         {"command", user_command()},
         {"key", "NoSuchKey"},
         {"mods", {"SUPER", "SHIFT"}}}}}}.dump(2);
  const auto tour = home() / ".local/share/marlguide/content/tours/onboarding.toml";
  std::string text = read_file(tour);
  text.replace(text.find("SUPER + SHIFT + U"), 17, "SUPER + SHIFT + NoSuchKey");
  std::ofstream(tour) << text;
  write_state("onboarding = { step = 2 }\n");
  Process& app = start({"--autostart"});

  EXPECT_TRUE(wait_until([&] { return binds().size() == 1; }));
  EXPECT_TRUE(
      wait_until([&] { return app.stderr_text().find("rebind failed") != std::string::npos; }));
  EXPECT_TRUE(wait_until([&] { return !has_tour_key(); })) << read_file(state_path());
  const std::string err = app.stderr_text();
  const auto line = err.substr(err.find("marlguide: hyprctl rebind failed: error: "));
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << err;

  const auto shown = wait_for_screen("01-step-without-its-key",
                                     [&](const Image& img) { return card(img).has_value(); });
  ASSERT_TRUE(shown.has_value());
  click_main_button(*shown);
  EXPECT_TRUE(wait_until([&] { return saved_step() == 3; }));
  EXPECT_EQ(binds().size(), 1u) << "nothing to put back";
  EXPECT_EQ(app.stderr_text(), err);
}

// A command with every kind of quote, a backslash, the end of a Lua long string and a line
// break: bound, run and put back unchanged.
class TourWithAnAwkwardCommand : public TourTest {
 protected:
  std::string user_command() const override {
    return "printf '%s|' 'it'\\''s' \"a \\\"b\\\"\" 'c\\d' ']]' >> " + (home() / "out").string() +
           "\necho run >> " + pressed().string();
  }
};

TEST_F(TourWithAnAwkwardCommand, TheCommandIsBoundRunAndPutBackIntact) {
  open_probe(kBackdrop, kWhite);
  write_state("onboarding = { step = 2 }\n");
  start({"--autostart"});
  ASSERT_TRUE(wait_until([&] { return bound() == only(tour_command()); }))
      << ::testing::PrintToString(bound());
  ASSERT_TRUE(press_bound_key());
  EXPECT_EQ(read_file(home() / "out"), "it's|a \"b\"|c\\d|]]|");
  const auto confirmed = wait_for_screen("01-confirmed", [&](const Image& img) {
    const auto c = card(img);
    return c && confirmation_ink(img, *c) > 50;
  });
  ASSERT_TRUE(confirmed.has_value());
  click_main_button(*confirmed);
  ASSERT_TRUE(wait_until([&] { return bound() == only(user_command()); }))
      << ::testing::PrintToString(bound());
  ASSERT_TRUE(press_bound_key());
  EXPECT_EQ(read_file(home() / "out"), "it's|a \"b\"|c\\d|]]|it's|a \"b\"|c\\d|]]|");
}

TEST_F(TourTest, AReloadDuringTheStepLeavesTheKeyReporting) {
  // The program finds the event socket through the instance signature already in its
  // environment.
  standin_->start_events();
  open_probe(kBackdrop, kWhite);
  write_state("onboarding = { step = 2 }\n");
  start({"--autostart"});
  ASSERT_TRUE(wait_until([&] { return bound() == only(tour_command()); }));
  wait_for_screen("01-press-the-key", [&](const Image& img) { return card(img).has_value(); });

  // Hyprland reloads its configuration: the runtime binding is gone, the user's is back...
  const auto evals = binds().size();
  EXPECT_EQ(standin_->run({"reload"}), "ok");
  // ...and the tour binds the key again.
  EXPECT_TRUE(wait_until([&] { return binds().size() > evals; }));
  ASSERT_TRUE(wait_until([&] { return bound() == only(tour_command()); }))
      << ::testing::PrintToString(bound());
  ASSERT_TRUE(press_bound_key());
  wait_for_screen("02-confirmed-after-the-reload", [&](const Image& img) {
    const auto c = card(img);
    return c && confirmation_ink(img, *c) > 50;
  });
}

TEST_F(TourTest, TheSpotlightFollowsAWindowThatMoves) {
  open_probe(kBackdrop, kWhite);
  open_probe(kTarget, kTargetColour);
  const SwayWindow target = place(kTarget, 100, 50, 800, 600);
  start({"--autostart"});
  wait_for_screen("01-spotlight", [&](const Image& img) {
    const auto c = card(img);
    return c && c->top == 662 && spotlit(img, target, kTargetColour);
  });

  const SwayWindow moved = place(kTarget, 700, 300, 640, 360);
  const auto moved_at = std::chrono::steady_clock::now();
  const auto followed = wait_for_screen(
      "02-followed",
      [&](const Image& img) {
        const auto c = card(img);
        return c && c->left == 700 && c->top == 300 + 360 + 12 &&
               spotlit(img, moved, kTargetColour);
      },
      3s);
  ASSERT_TRUE(followed.has_value());
  RecordProperty("followed_after_ms",
                 static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - moved_at)
                                      .count()));
}

// On a tiling desktop windows are as tall as the screen, with no room for the card above or
// below them: it goes beside the window, right of the left one and left of the right one, and
// never covers it.
TEST_F(TourTest, TheCardSitsBesideAFullHeightWindowNotOnIt) {
  open_probe(kBackdrop, kWhite);
  open_probe(kTarget, kTargetColour);
  const auto apart = [](const Box& card, const SwayWindow& w) {
    return card.right <= w.x || w.x + w.width <= card.left || card.bottom <= w.y ||
           w.y + w.height <= card.top;
  };
  // The left one of two tiled halves, then the right one.
  const struct {
    const char* evidence;
    int x;
    int card_left;
  } halves[] = {{"01-right-of-the-left-half", 10, 10 + 945 + 12},
                {"02-left-of-the-right-half", 965, 965 - 12 - 360}};
  for (const auto& half : halves) {
    const SwayWindow target = place(kTarget, half.x, 40, 945, 1030);
    if (half.x == halves[0].x) start({"--autostart"});
    const auto shown = wait_for_screen(half.evidence, [&](const Image& img) {
      const auto c = card(img);
      return c && c->left == half.card_left && c->top == 40 && spotlit(img, target, kTargetColour);
    });
    ASSERT_TRUE(shown.has_value()) << half.evidence;
    ASSERT_TRUE(card(*shown));
    EXPECT_TRUE(apart(*card(*shown), target)) << half.evidence;
  }
}

// A second output right of the first, as a laptop with a monitor beside it. Removed again at
// the end, so that the other tests see one output.
class TourOnTwoOutputs : public TourTest {
 protected:
  void SetUp() override {
    TourTest::SetUp();
    std::set<std::string> before;
    for (const auto& o : outputs()) before.insert(o);
    ASSERT_TRUE(swaymsg({"create_output"}));
    for (const auto& o : outputs())
      if (!before.contains(o)) second_ = o;
    ASSERT_FALSE(second_.empty());
    ASSERT_TRUE(swaymsg({"output", second_, "resolution", "1280x1080", "position", "1920", "0"}));
  }
  void TearDown() override {
    TourTest::TearDown();
    if (!second_.empty()) swaymsg({"output", second_, "unplug"});
  }
  static std::vector<std::string> outputs() {
    std::vector<std::string> names;
    const auto out = capture_command({"swaymsg", "-r", "-t", "get_outputs"});
    for (const auto& o : nlohmann::json::parse(out, nullptr, false))
      if (o.is_object() && o.value("active", false)) names.push_back(o.value("name", ""));
    return names;
  }
  static std::string capture_command(const std::vector<std::string>& argv) {
    std::string cmd;
    for (const auto& a : argv) cmd += "'" + a + "' ";
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
      char buf[4096];
      for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
      ::pclose(p);
    }
    return out;
  }
  std::string second_;
};

TEST_F(TourOnTwoOutputs, TheSpotlightAndTheCardAreOnTheTargetsOutput) {
  open_probe(kBackdrop, kWhite);
  ASSERT_TRUE(swaymsg({"focus", "output", second_}));
  open_probe("com.marlworks.probe.backdrop2", kWhite);
  open_probe(kTarget, kTargetColour);
  const std::string criteria = std::string("[app_id=") + kTarget + "]";
  std::optional<SwayWindow> there;
  ASSERT_TRUE(wait_until([&] {
    swaymsg({criteria, "floating", "enable"});
    swaymsg({criteria, "move", "container", "to", "output", second_});
    swaymsg({criteria, "resize", "set", "640", "360"});
    swaymsg({criteria, "move", "absolute", "position", "2100", "100"});
    there = window_of(kTarget);
    return there && there->x == 2100 && there->y == 100 && there->width == 640 &&
           there->height == 360;
  }));
  ASSERT_TRUE(swaymsg({"focus", "output", "HEADLESS-1"}));
  start({"--autostart"});

  // In the global layout the window is at 2100,100; on its own output at 180,100.
  const auto shot = wait_for_screen("01-spotlight-on-the-second-output", [&](const Image& img) {
    const auto c = card(img);
    return img.width >= 3200 && c && c->left == 2100 && c->top == 100 + 360 + 12 &&
           spotlit(img, *there, kTargetColour);
  });
  ASSERT_TRUE(shot.has_value());
  // The first output is not dimmed at all: the overlay is on the target's output alone.
  EXPECT_EQ(shot->at(100, 100), kWhite);
  EXPECT_TRUE(dimmed(shot->at(1920 + 20, 20)));
  EXPECT_TRUE(dimmed(shot->at(2100 + 640 + 20, 100 + 180))) << "right of the window";
}

}  // namespace
}  // namespace marlguide::testing
