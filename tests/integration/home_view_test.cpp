// The Home page on the compositor: its widgets as built, the quick fixes running stand-in
// programs found first on PATH, the banner, the mode switch and the wizard button.

#include "ui/home_view.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/listbox.h>
#include <gtkmm/revealer.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/window.h>

#include <memory>
#include <string>
#include <vector>

#include "config/state.hpp"
#include "gtk_app.hpp"
#include "harness.hpp"
#include "hyprctl_standin.hpp"
#include "ui/tour/tour.hpp"
#include "ui/window.hpp"
#include "views.hpp"

namespace marlguide::ui {
namespace {

namespace fs = std::filesystem;
using testing::as;
using testing::button;
using testing::children;
using testing::click;
using ::testing::ElementsAre;
using testing::has_accessible_label;
using testing::loop_until;

// Two bindings, one with the optional fields and one without; PageHoldsItsSectionsInOrder expects
// exactly two rows from them.
const std::vector<content::Keybind> kBinds{
    {"super + return", "Open a terminal", "apps", "kitty", "exec,kitty"},
    {"super + 1", "Go to workspace 1", "workspaces", std::nullopt, std::nullopt},
};

// Builds the Home view into a fresh window on the shared test application. sandbox_ is declared
// before window_ and view_, so it is built first and destroyed last.
class HomeViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<Gtk::Window>();
    window_->set_application(testing::test_application());
  }
  void TearDown() override {
    // Windows opened over the main one, such as the wizard, are destroyed first, and the loop is
    // drained so that destruction finishes before the next test.
    for (auto* w : Gtk::Window::list_toplevels())
      if (w->get_transient_for() == window_.get()) w->destroy();
    window_->destroy();
    testing::drain_main_loop();
  }

  HomeView& build(config::DisplayMode mode = config::DisplayMode::Normal,
                  const std::vector<content::Keybind>& binds = kBinds) {
    // Replaces any earlier view; a test may build several times into the same window, as the
    // header test does once per mode.
    view_ = build_home_view(binds, *window_, mode);
    window_->set_child(*view_.root);
    return view_;
  }
  // The page's parts, as the tests below use them: 0 header, 1 banner revealer, 2 quick fixes, 3
  // wizard button, 4 tour button, 5 keybinds.
  Gtk::Box& page() { return as<Gtk::Box>(testing::scrolled_child(view_.root)); }
  Gtk::Widget& part(std::size_t i) { return *children(page()).at(i); }
  // The mode switch is the header's second child, after the title label.
  Gtk::DropDown& mode_switch() { return as<Gtk::DropDown>(children(part(0)).at(1)); }
  // The status line is the third child of the quick fixes section, after its header label and the
  // FlowBox.
  Gtk::Label& status() { return as<Gtk::Label>(children(part(2)).at(2)); }

  testing::Sandbox sandbox_;
  std::unique_ptr<Gtk::Window> window_;
  HomeView view_;
};

TEST_F(HomeViewTest, PageHoldsItsSectionsInOrder) {
  build();
  auto& root = as<Gtk::ScrolledWindow>(view_.root);
  EXPECT_TRUE(root.get_hexpand());
  EXPECT_TRUE(root.get_vexpand());
  EXPECT_EQ(page().get_orientation(), Gtk::Orientation::VERTICAL);
  EXPECT_EQ(page().get_spacing(), 16);
  EXPECT_TRUE(page().has_css_class("view-content"));

  const auto parts = children(page());
  ASSERT_EQ(parts.size(), 6u);
  EXPECT_EQ(parts[1], view_.suggestion_revealer);
  for (std::size_t i : {3u, 4u}) EXPECT_EQ(parts[i]->get_halign(), Gtk::Align::START);
  EXPECT_EQ(as<Gtk::Button>(parts[3]).get_label(), "Something's wrong?");
  EXPECT_EQ(as<Gtk::Button>(parts[4]).get_label(), "Replay the tour");

  // The Keybinds section, with the bindings it was given.
  EXPECT_EQ(as<Gtk::Label>(children(*parts[5]).at(0)).get_text(), "Keybinds");
  auto& list = as<Gtk::ListBox>(testing::scrolled_child(children(*parts[5]).at(1)));
  // Row 1 exists and row 2 does not, so the list holds exactly the two bindings of kBinds.
  EXPECT_NE(list.get_row_at_index(1), nullptr);
  EXPECT_EQ(list.get_row_at_index(2), nullptr);
}

TEST_F(HomeViewTest, HeaderHasTheTitleAndTheModeSwitchOnTheCurrentMode) {
  // Each mode's expected position in the drop-down, in the order of its Normal, Beginner, Dad,
  // Compact list.
  const struct {
    config::DisplayMode mode;
    unsigned position;
  } cases[] = {{config::DisplayMode::Normal, 0},
               {config::DisplayMode::Beginner, 1},
               {config::DisplayMode::Dad, 2},
               {config::DisplayMode::Compact, 3}};
  for (const auto& c : cases) {
    build(c.mode);
    auto& header = as<Gtk::Box>(&part(0));
    EXPECT_EQ(header.get_orientation(), Gtk::Orientation::HORIZONTAL);
    EXPECT_EQ(header.get_spacing(), 12);
    auto& title = as<Gtk::Label>(children(header).at(0));
    EXPECT_EQ(title.get_text(), "Home");
    EXPECT_TRUE(title.has_css_class("page-title"));
    EXPECT_TRUE(title.get_hexpand());
    EXPECT_EQ(title.get_xalign(), 0.0f);

    auto& modes = mode_switch();
    EXPECT_EQ(modes.get_selected(), c.position);
    auto items = std::dynamic_pointer_cast<Gtk::StringList>(modes.get_model());
    ASSERT_TRUE(items);
    std::vector<std::string> names;
    for (guint i = 0; i < items->get_n_items(); ++i) names.push_back(items->get_string(i));
    EXPECT_THAT(names, ElementsAre("Normal", "Beginner", "Dad", "Compact"));
    EXPECT_EQ(modes.get_tooltip_text(), "Display mode");
    EXPECT_TRUE(has_accessible_label(modes, "Display mode"));
    // Building with a mode does not restyle the window: only a change does.
    EXPECT_FALSE(window_->has_css_class("dad-mode"));
  }
}

TEST_F(HomeViewTest, ChoosingAModeRestylesTheWindowAtOnce) {
  build();
  // Each step checks the full set of mode classes, so moving from dad to compact must also remove
  // dad-mode; both position 0 and no selection leave none.
  const struct {
    unsigned position;
    std::vector<std::string> classes;
  } steps[] = {{2, {"dad-mode"}},
               {3, {"compact-mode"}},
               {1, {"beginner-mode"}},
               {0, {}},
               {GTK_INVALID_LIST_POSITION, {}}};
  for (const auto& s : steps) {
    mode_switch().set_selected(s.position);
    std::vector<std::string> classes;
    // Only classes ending in -mode are compared, so other styling on the window does not matter.
    for (const auto& c : window_->get_css_classes())
      if (c.raw().ends_with("-mode")) classes.push_back(c.raw());
    EXPECT_EQ(classes, s.classes) << s.position;
  }
}

TEST_F(HomeViewTest, BannerStartsHiddenAndDismissHidesItAgain) {
  build();
  auto& revealer = *view_.suggestion_revealer;
  EXPECT_EQ(revealer.get_transition_type(), Gtk::RevealerTransitionType::SLIDE_DOWN);
  EXPECT_FALSE(revealer.get_reveal_child());
  auto& banner = as<Gtk::Box>(revealer.get_child());
  EXPECT_EQ(banner.get_spacing(), 8);
  EXPECT_TRUE(banner.has_css_class("card"));
  EXPECT_EQ(banner.get_margin_top(), 4);
  EXPECT_EQ(banner.get_margin_bottom(), 4);
  const auto parts = children(banner);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0], view_.suggestion_label);
  auto& label = *view_.suggestion_label;
  EXPECT_EQ(label.get_text(), "");
  EXPECT_TRUE(label.get_wrap());
  EXPECT_TRUE(label.get_hexpand());
  auto& dismiss = as<Gtk::Button>(parts[1]);
  EXPECT_EQ(dismiss.get_icon_name(), "window-close-symbolic");
  EXPECT_EQ(dismiss.get_tooltip_text(), "Dismiss");
  EXPECT_TRUE(has_accessible_label(dismiss, "Dismiss"));

  // What a suggestion does, twice over.
  for (int round = 0; round < 2; ++round) {
    label.set_text("New monitor detected");
    revealer.set_reveal_child(true);
    // Dismissing hides the banner but keeps its text; the second round shows it can be revealed
    // and dismissed again.
    click(dismiss);
    EXPECT_FALSE(revealer.get_reveal_child());
    EXPECT_EQ(label.get_text(), "New monitor detected");
  }
}

TEST_F(HomeViewTest, QuickFixesRunTheirCommandsAndReportInTheStatusLine) {
  build();
  auto& section = as<Gtk::Box>(&part(2));
  EXPECT_EQ(section.get_orientation(), Gtk::Orientation::VERTICAL);
  EXPECT_EQ(section.get_spacing(), 8);
  auto& header = as<Gtk::Label>(children(section).at(0));
  EXPECT_EQ(header.get_text(), "Quick fixes");
  EXPECT_TRUE(header.has_css_class("section-header"));
  EXPECT_EQ(status().get_text(), "");
  EXPECT_TRUE(status().has_css_class("dim-label"));

  const fs::path systemctl = sandbox_.recorder("systemctl");
  const fs::path nmcli = sandbox_.recorder("nmcli");
  const fs::path sleep = sandbox_.recorder("sleep");
  const fs::path update = sandbox_.recorder("mos-update");
  const fs::path snapper = sandbox_.recorder("snapper");
  // A terminal that runs its command and stays (the stand-in ends with it), and pkexec
  // granting at once.
  sandbox_.program("kitty", "[ \"$1\" = --hold ] && shift\nexec \"$@\"");
  // pkexec runs its command directly, so Update everything needs no password prompt.
  sandbox_.program("pkexec", "exec \"$@\"");
  const struct {
    const char* name;
    std::vector<std::pair<fs::path, std::string>> calls;
  } cases[] = {
      {"Fix sound",
       {{systemctl,
         "<--user><restart><wireplumber><pipewire><pipewire.socket><pipewire-pulse>"
         "<pipewire-pulse.socket>\n"}}},
      {"Reconnect Wi-Fi", {{nmcli, "<radio><wifi><off>\n<radio><wifi><on>\n"}, {sleep, "<1>\n"}}},
      {"Update everything", {{update, "\n"}}},
      {"Create backup",
       {{snapper, "<-c><root><create><--description><marlguide manual backup>\n"}}},
  };
  auto& fixes = as<Gtk::FlowBox>(children(section).at(1));
  std::vector<std::string> labels;
  for (auto* b : testing::find_all<Gtk::Button>(fixes)) labels.push_back(b->get_label());
  EXPECT_THAT(labels,
              ElementsAre("Fix sound", "Reconnect Wi-Fi", "Update everything", "Create backup"));

  for (const auto& c : cases) {
    auto& fix = button(fixes, c.name);
    click(fix);
    // The ellipsis text appears at once on click, before the command has finished.
    EXPECT_EQ(status().get_text(), std::string(c.name) + "…");
    // Each command runs without blocking, so the main loop is turned until the done text appears.
    EXPECT_TRUE(loop_until([&] { return status().get_text() == std::string(c.name) + ": done."; }))
        << status().get_text();
    for (const auto& [log, text] : c.calls) EXPECT_EQ(testing::Sandbox::read(log), text) << c.name;
    // The button is sensitive again once its fix has finished.
    EXPECT_TRUE(fix.get_sensitive());
  }

  sandbox_.recorder("snapper", 1);
  click(button(fixes, "Create backup"));
  EXPECT_TRUE(
      loop_until([&] { return status().get_text() == "Create backup: something went wrong."; }));
}

TEST_F(HomeViewTest, StatusLineShowsTheFixThatFinishedLast) {
  build();
  const fs::path go = sandbox_.dir() / "go";
  sandbox_.program("systemctl",
                   "while [ ! -e '" + go.string() + "' ]; do command -p sleep 0.02; done");
  sandbox_.recorder("nmcli");
  sandbox_.recorder("sleep");
  // Fix sound is held back while Reconnect Wi-Fi finishes first, so the status line must follow
  // finishing order, not click order.
  click(button(page(), "Fix sound"));
  click(button(page(), "Reconnect Wi-Fi"));
  EXPECT_TRUE(loop_until([&] { return status().get_text() == "Reconnect Wi-Fi: done."; }));
  sandbox_.write("go", "");
  EXPECT_TRUE(loop_until([&] { return status().get_text() == "Fix sound: done."; }));
}

TEST_F(HomeViewTest, FixButtonsWrapOnNarrowPagesAtFourALine) {
  build();
  auto& fixes = as<Gtk::FlowBox>(children(part(2)).at(1));
  // Each fix is one focus stop: its button, not the cell around it.
  for (auto* cell : children(fixes)) {
    EXPECT_FALSE(cell->get_focusable());
    EXPECT_TRUE(as<Gtk::Button>(children(*cell).at(0)).get_focusable());
  }
  EXPECT_EQ(children(fixes).size(), 4u);
  EXPECT_EQ(fixes.get_selection_mode(), Gtk::SelectionMode::NONE);
  EXPECT_EQ(fixes.get_max_children_per_line(), 4u);
  EXPECT_EQ(fixes.get_column_spacing(), 8u);
  EXPECT_EQ(fixes.get_row_spacing(), 8u);

  // The FlowBox's minimum height when given the width, used to count lines of buttons.
  const auto height_at = [&](int width) {
    int minimum = 0, natural = 0, ignored = 0;
    fixes.measure(Gtk::Orientation::VERTICAL, width, minimum, natural, ignored, ignored);
    return minimum;
  };
  int button_height = 0, ignored = 0;
  button(fixes, "Fix sound")
      .measure(Gtk::Orientation::VERTICAL, -1, button_height, ignored, ignored, ignored);
  // At 1800 px all four fit on one line, less than two buttons high; at 250 px they need at least
  // two such lines.
  const int one_line = height_at(1800);
  EXPECT_LT(one_line, 2 * button_height) << "one line when there is room";
  EXPECT_GE(height_at(250), 2 * one_line) << "several lines on a narrow page";
}

TEST_F(HomeViewTest, WizardButtonOpensTheWizardOverTheMainWindow) {
  // One symptom file, whose entry the wizard lists as its only choice.
  sandbox_.write("content/troubleshooting/_symptoms/no-sound.toml",
                 "[[node]]\nid = \"start\"\nprompt = \"Muted?\"\n");
  build();
  window_->present();
  click(as<Gtk::Button>(&part(3)));
  Gtk::Window* wizard = nullptr;
  // The wizard is found as a toplevel transient for the main window; TearDown destroys it by the
  // same test.
  for (auto* w : Gtk::Window::list_toplevels())
    if (w->get_transient_for() == window_.get()) wizard = w;
  ASSERT_NE(wizard, nullptr);
  EXPECT_EQ(wizard->get_title(), "Something's wrong?");
  EXPECT_TRUE(wizard->get_visible());
  EXPECT_THAT(testing::texts(*wizard->get_child()), ElementsAre("What's wrong?", "[No sound]"));
}

TEST_F(HomeViewTest, ReplayTheTourStartsItFromTheFirstStep) {
  testing::HyprctlStandin standin(sandbox_.dir());
  standin.install();
  fs::create_directories(sandbox_.system_content() / "tours");
  fs::copy_file(testing::source_root() / "content/tours/onboarding.toml",
                sandbox_.system_content() / "tours/onboarding.toml");
  // A state file that starts with a comment line, sets dad mode and marks the tour finished at
  // step 4; replaying must reset only the onboarding values.
  sandbox_.write(sandbox_.state_file().lexically_relative(sandbox_.dir()),
                 "# mine\n[general]\nmode = \"dad\"\n\n[onboarding]\ncompleted = true\nstep = 4\n");
  build();
  click(as<Gtk::Button>(&part(4)));

  const auto state = config::load_state();
  EXPECT_FALSE(config::onboarding_completed(state));
  EXPECT_EQ(config::onboarding_step(state), 0);
  EXPECT_EQ(config::mode(state), config::DisplayMode::Dad) << "the rest of the file stays";
  EXPECT_TRUE(testing::Sandbox::read(sandbox_.state_file()).starts_with("# mine\n"));

  // The tour's card shows the first step.
  const auto first_step_shown = [] {
    for (auto* w : Gtk::Window::list_toplevels()) {
      if (!w->has_css_class("tour-window") || !w->get_visible()) continue;
      for (auto* label : testing::find_all<Gtk::Label>(*w))
        if (label->get_text() == "Welcome to MOS") return true;
    }
    return false;
  };
  EXPECT_TRUE(loop_until(first_step_shown));
  // The main window was never presented, and replaying the tour does not show it.
  EXPECT_FALSE(window_->get_visible()) << "the main window is left as it was";
  // For screen readers every tour window has a name: the card the step's title.
  int cards = 0;
  for (auto* w : Gtk::Window::list_toplevels()) {
    if (!w->has_css_class("tour-window") || !w->get_visible()) continue;
    // A tour window without buttons is the dimming layer; every other one counts as a card.
    if (testing::find_all<Gtk::Button>(*w).empty()) {
      EXPECT_EQ(w->get_title(), "Tour dimming");
      // Returns null when the state matches, otherwise a message that must be freed with g_free.
      char* error = gtk_test_accessible_check_state(GTK_ACCESSIBLE(w->gobj()),
                                                    GTK_ACCESSIBLE_STATE_HIDDEN, TRUE);
      EXPECT_EQ(error, nullptr) << "the dimming is hidden from screen readers: "
                                << (error ? error : "");
      g_free(error);
    } else {
      ++cards;
      EXPECT_EQ(w->get_title(), "Welcome to MOS");
      EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(w->gobj())),
                GTK_ACCESSIBLE_ROLE_WINDOW);
    }
  }
  EXPECT_EQ(cards, 1);
  // Ends the tour and drains the loop so that its windows do not reach the next test.
  tour::shutdown_tour();
  testing::drain_main_loop();
}

TEST_F(HomeViewTest, NoBindingsShowTheNote) {
  // With no bindings the Keybinds section holds only its header and the note.
  build(config::DisplayMode::Normal, {});
  EXPECT_THAT(testing::texts(part(5)),
              ElementsAre("Keybinds", "No binds.json found at ~/.config/hypr/binds.json"));
}

// Through the real main window: the chosen mode is written to the state file at once and is
// the one a new window starts with.
TEST(HomePageInTheMainWindow, ChosenModeIsRememberedForTheNextStart) {
  testing::Sandbox sandbox;
  // Reaches the mode switch along the same path as the fixture, through the main window's home
  // page.
  const auto home_mode_switch = [](MainWindow& main) -> Gtk::DropDown& {
    auto& page = as<Gtk::Box>(testing::scrolled_child(main.home_page));
    return as<Gtk::DropDown>(children(*children(page).at(0)).at(1));
  };

  MainWindow first = build_main_window(testing::test_application());
  EXPECT_EQ(home_mode_switch(first).get_selected(), 0u) << "no state file: Normal";
  EXPECT_FALSE(fs::exists(sandbox.state_file())) << "showing the mode writes nothing";
  // Position 2 is Dad; the choice restyles the window and is written to the state file at once.
  home_mode_switch(first).set_selected(2);
  EXPECT_TRUE(first.window->has_css_class("dad-mode"));
  EXPECT_EQ(config::mode(config::load_state()), config::DisplayMode::Dad);
  first.window->destroy();
  testing::drain_main_loop();

  // A new window reads the state file written by the first, so it starts in Dad mode.
  MainWindow second = build_main_window(testing::test_application());
  EXPECT_EQ(home_mode_switch(second).get_selected(), 2u);
  EXPECT_TRUE(second.window->has_css_class("dad-mode"));
  second.window->destroy();
  testing::drain_main_loop();
}

}  // namespace
}  // namespace marlguide::ui
