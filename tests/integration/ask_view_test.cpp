// The Ask page on the compositor: typing into the real entry, reading the result rows back,
// activating them, and the detail pane for each kind of result.

#include "ui/ask_view.hpp"

#include <giomm/subprocess.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/listbox.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/stack.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <memory>
#include <ranges>
#include <string>
#include <vector>

#include "content/guides.hpp"
#include "gtk_app.hpp"
#include "services/hyprland_json.hpp"
#include "ui/keybind_store.hpp"
#include "ui/window.hpp"
#include "views.hpp"

namespace marlguide::ui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::as;
using testing::children;
using testing::click;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::has_accessible_label;
using testing::loop_until;

// The one binding most cases index; after the two guides it sits at index position 2 and its row
// reads "super + return — Open a terminal".
const content::Keybind kTerminal{"super + return", "Open a terminal", "apps", "kitty",
                                 "exec,kitty"};

// Builds the Ask page on its own, over guides written into a sandbox, in a window the fixture
// owns; paned_ only observes the page, which the window holds as its child.
class AskViewTest : public ::testing::Test {
 protected:
  // Two guides in two categories, so the list order shows daily-use ranking before apps; only
  // "wifi" gets a beginner text and tags.
  void SetUp() override {
    guide("daily-use", "wifi", "Getting online", "tags = [\"WiFi\", \"network\"]", "Full text",
          "Simple text");
    guide("apps", "notes", "Notes", "", "Notes text");
  }
  void TearDown() override {
    // A case may already have destroyed and reset the window itself, as the display-mode case does
    // on each pass, hence the check.
    if (window_) window_->destroy();
    testing::drain_main_loop();
  }

  // Writes meta.toml as the title line followed by `meta`, then content.md, and
  // content.beginner.md only when `simple` is not empty; e.g. the "notes" guide gets meta "title =
  // \"Notes\"\n\n" and no beginner file.
  void guide(const std::string& category, const std::string& id, const std::string& title,
             const std::string& meta, const std::string& text, const std::string& simple = "") {
    const fs::path dir = fs::path("content") / category / id;
    sandbox_.write(dir / "meta.toml", "title = \"" + title + "\"\n" + meta + "\n");
    sandbox_.write(dir / "content.md", text);
    if (!simple.empty()) sandbox_.write(dir / "content.beginner.md", simple);
  }

  Gtk::Paned& build(config::DisplayMode mode = config::DisplayMode::Normal,
                    std::vector<content::Keybind> binds = {kTerminal}) {
    // Guides are loaded at each build, so whatever SetUp or the case wrote into the sandbox before
    // this call is what the page indexes.
    auto guides = std::make_shared<const std::vector<content::Guide>>(content::load_guides());
    // These cases are about the items that contain the typed text; the ranked answers after
    // them have cases of their own.
    paned_ = ask_view(guides, std::make_shared<const std::vector<content::Keybind>>(binds), mode,
                      AskSearch::TypedText);
    window_ = std::make_unique<Gtk::Window>();
    window_->set_application(testing::test_application());
    window_->set_child(*paned_);
    // The results come with the page's first showing.
    window_->present();
    EXPECT_TRUE(testing::loop_until([&] { return paned_->get_mapped(); }));
    return *paned_;
  }

  // These accessors rely on the page's layout: the entry first and the scrolled result list second
  // in the start box, and a scrolled detail box as the end child.
  Gtk::Box& search() { return as<Gtk::Box>(paned_->get_start_child()); }
  Gtk::Entry& entry() { return as<Gtk::Entry>(children(search()).at(0)); }
  Gtk::ListBox& results() {
    return as<Gtk::ListBox>(testing::scrolled_child(children(search()).at(1)));
  }
  Gtk::Box& detail() { return as<Gtk::Box>(testing::scrolled_child(paned_->get_end_child())); }

  // Reads each row's child as a single label, which holds for the typed-text rows these cases
  // build; ranked rows carry several labels and are read differently below.
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    for (int i = 0; auto* row = results().get_row_at_index(i); ++i)
      out.push_back(as<Gtk::Label>(row->get_child()).get_text());
    return out;
  }
  // A row's name is its item's position in the whole index as decimal text, and it stays that
  // position when typing filters the list.
  std::vector<std::string> row_names() {
    std::vector<std::string> out;
    for (int i = 0; auto* row = results().get_row_at_index(i); ++i) out.push_back(row->get_name());
    return out;
  }
  // Types the text the way a user does: the entry's text changes, "changed" fires.
  void type(const std::string& text) { entry().set_text(text); }
  void activate(int row) { click(*results().get_row_at_index(row)); }

  testing::Sandbox sandbox_;
  std::unique_ptr<Gtk::Window> window_;
  Gtk::Paned* paned_ = nullptr;
};

TEST_F(AskViewTest, LayoutOfTheSearchAndTheDetailPane) {
  auto& paned = build();
  // The search column keeps its 320 pixels: it neither shrinks nor grows when the window is
  // resized.
  EXPECT_EQ(paned.get_orientation(), Gtk::Orientation::HORIZONTAL);
  EXPECT_EQ(paned.get_position(), 320);
  EXPECT_FALSE(paned.get_shrink_start_child());
  EXPECT_FALSE(paned.get_resize_start_child());
  EXPECT_EQ(search().get_orientation(), Gtk::Orientation::VERTICAL);
  EXPECT_EQ(search().get_spacing(), 8);
  EXPECT_TRUE(search().has_css_class("view-content"));
  EXPECT_EQ(entry().get_placeholder_text(), "Search guides, keybinds, commands\u2026");
  EXPECT_TRUE(has_accessible_label(entry(), "Search"));
  EXPECT_TRUE(children(search()).at(1)->get_vexpand());
  EXPECT_EQ(results().get_selection_mode(), Gtk::SelectionMode::NONE);
  EXPECT_TRUE(results().get_activate_on_single_click());
  EXPECT_TRUE(results().has_css_class("boxed-list"));
  EXPECT_TRUE(paned.get_end_child()->get_vexpand());
  EXPECT_TRUE(paned.get_end_child()->get_hexpand());
  EXPECT_EQ(detail().get_spacing(), 10);
  EXPECT_TRUE(detail().has_css_class("view-content"));
  EXPECT_TRUE(children(detail()).empty());
}

TEST_F(AskViewTest, ListStartsWithEverythingInIndexOrder) {
  // 2 guides, 1 binding and 8 commands make 11 rows, named "0" to "10".
  build();
  // Guides by category rank (daily-use before apps), then bindings, then the commands.
  EXPECT_THAT(rows(),
              ElementsAre("Getting online", "Notes", "super + return \u2014 Open a terminal",
                          "mos-update", "mos-settings", "marllaunch", "marljot", "marltask",
                          "marlwall", "marlpaste", "marlnet"));
  EXPECT_THAT(row_names(), ElementsAre("0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"));
  auto& label = as<Gtk::Label>(results().get_row_at_index(0)->get_child());
  EXPECT_EQ(label.get_xalign(), 0.0f);
  EXPECT_TRUE(label.get_wrap());
  EXPECT_EQ((std::vector{label.get_margin_top(), label.get_margin_bottom(),
                         label.get_margin_start(), label.get_margin_end()}),
            (std::vector{6, 6, 8, 8}));
}

TEST_F(AskViewTest, NothingIsSearchedUntilThePageIsFirstShown) {
  auto guides = std::make_shared<const std::vector<content::Guide>>(content::load_guides());
  Gtk::Window window;
  window.set_application(testing::test_application());
  auto* paned = ask_view(
      guides, std::make_shared<const std::vector<content::Keybind>>(std::vector{kTerminal}),
      config::DisplayMode::Normal, AskSearch::TypedText);
  window.set_child(*paned);
  auto& list = as<Gtk::ListBox>(
      testing::scrolled_child(children(as<Gtk::Box>(paned->get_start_child())).at(1)));
  EXPECT_EQ(list.get_row_at_index(0), nullptr) << "no rows before the page is shown";
  window.present();
  // Row 10 present and row 11 absent means exactly the 11 items; after hiding and presenting again
  // row 11 must still be absent.
  EXPECT_TRUE(testing::loop_until([&] { return list.get_row_at_index(10) != nullptr; }));
  EXPECT_EQ(list.get_row_at_index(11), nullptr);
  // Shown again later: the same rows, not a second set.
  window.set_visible(false);
  window.present();
  EXPECT_TRUE(testing::loop_until([&] { return paned->get_mapped(); }));
  EXPECT_EQ(list.get_row_at_index(11), nullptr);
}

TEST_F(AskViewTest, TypingFiltersAndRowsKeepTheirIndexPositions) {
  build();
  const struct {
    const char* query;
    std::vector<std::string> rows, names;
  } cases[] = {
      {"WIFI", {"Getting online"}, {"0"}},
      {"wi-fi", {"marlnet"}, {"10"}},
      {"super + r", {"super + return \u2014 Open a terminal"}, {"2"}},
      {"super+r", {}, {}},
      {"notes ", {"Notes"}, {"1"}},
      {"terminal ", {}, {}},
      {"open",
       {"super + return \u2014 Open a terminal", "mos-settings", "marllaunch", "marljot",
        "marltask", "marlwall", "marlpaste"},
       {"2", "4", "5", "6", "7", "8", "9"}},
  };
  for (const auto& c : cases) {
    type(c.query);
    EXPECT_EQ(rows(), c.rows) << c.query;
    EXPECT_EQ(row_names(), c.names) << c.query;
  }
  type("");
  // Emptying the entry brings back all 11 rows.
  EXPECT_EQ(rows().size(), 11u);
}

TEST_F(AskViewTest, NoMoreThanFortyRows) {
  // 45 bindings plus 2 guides and 8 commands make 55 items, but only the first 40 rows are shown,
  // named "0" to "39".
  build(config::DisplayMode::Normal, std::vector<content::Keybind>(45, kTerminal));
  EXPECT_EQ(rows().size(), 40u);
  EXPECT_EQ(row_names().back(), "39");
  type("mos-");
  // The two mos- commands follow 2 guides and 45 bindings, at positions 47 and 48, and keep those
  // names when filtered.
  EXPECT_THAT(row_names(), ElementsAre("47", "48"));
}

// Normal mode shows content.md; Dad and Beginner both show content.beginner.md.
TEST_F(AskViewTest, GuideResultShowsTheGuideWithTheModesText) {
  const struct {
    config::DisplayMode mode;
    const char* text;
  } cases[] = {{config::DisplayMode::Normal, "Full text"},
               {config::DisplayMode::Dad, "Simple text"},
               {config::DisplayMode::Beginner, "Simple text"}};
  for (const auto& c : cases) {
    build(c.mode);
    type("wifi");
    activate(0);
    const auto shown = children(detail());
    ASSERT_EQ(shown.size(), 1u);
    auto& page = as<Gtk::Box>(testing::scrolled_child(shown[0]));
    const auto labels = testing::find_all<Gtk::Label>(page);
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(labels[0]->get_text(), "Getting online");
    EXPECT_EQ(labels.back()->get_text(), c.text);
    // Each pass destroys and resets the window so the next build gets a fresh page in the next
    // mode.
    window_->destroy();
    window_.reset();
  }
}

TEST_F(AskViewTest, BindingResultShowsTheBindingsRow) {
  build();
  type("terminal");
  activate(0);
  const auto shown = children(detail());
  ASSERT_EQ(shown.size(), 1u);
  auto& list = as<Gtk::ListBox>(shown[0]);
  EXPECT_EQ(list.get_selection_mode(), Gtk::SelectionMode::NONE);
  EXPECT_TRUE(list.has_css_class("boxed-list"));
  // A binding result shows exactly one row, the same four parts the key binding list gives it.
  ASSERT_EQ(list.get_row_at_index(1), nullptr);
  const auto parts = children(*list.get_row_at_index(0)->get_child());
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(as<Gtk::Label>(parts[0]).get_text(), "super + return");
  EXPECT_TRUE(parts[0]->has_css_class("keybind-chip"));
  EXPECT_EQ(as<Gtk::Label>(parts[1]).get_text(), "Open a terminal");
  EXPECT_EQ(as<Gtk::Button>(parts[2]).get_label(), "Try it");
  EXPECT_EQ(as<Gtk::MenuButton>(parts[3]).get_tooltip_text(), "Temporary rebind");
}

// The page on the store: the index is made again when the compositor's list arrives or
// changes, the ranked one included.
TEST_F(AskViewTest, TheIndexFollowsTheBindingsHyprlandReallyHas) {
  // The store is shared, so the case first clears its live list and sets its export, then empties
  // both at the end so later cases do not start with these lists.
  KeybindStore& store = keybind_store();
  store.set_live(std::nullopt);
  store.set_export({kTerminal});
  auto library = std::make_shared<const std::vector<content::Guide>>(content::load_guides());
  paned_ = ask_view([library] { return library; }, store, config::DisplayMode::Normal,
                    AskSearch::Ranked);
  window_ = std::make_unique<Gtk::Window>();
  window_->set_application(testing::test_application());
  window_->set_child(*paned_);
  window_->present();
  ASSERT_TRUE(loop_until([&] { return paned_->get_mapped(); }));
  // Each row's title, ranked rows included.
  const auto titles = [&] {
    std::vector<std::string> out;
    for (int i = 0; auto* row = results().get_row_at_index(i); ++i)
      out.push_back(testing::find_all<Gtk::Label>(*row).at(0)->get_text());
    return out;
  };
  // Types and reads the rows at once, without waiting; calls that need the ranked index are
  // wrapped in loop_until.
  const auto shows = [&](const std::string& query, const std::string& title) {
    type(query);
    return std::ranges::contains(titles(), title);
  };
  const std::string terminal = "super + return \u2014 Open a terminal";
  const std::string memo = "super + m \u2014 Quick memo";
  // With only the export, nothing says the terminal key is bound twice.
  EXPECT_FALSE(shows("bound twice", terminal));

  services::Bind first, second, third;
  // Modmask 64 shows as "super": first and second are both super + Return, which makes the doubled
  // key, and third gives "super + m — Quick memo".
  first.modmask = second.modmask = third.modmask = 64;
  first.key = second.key = "Return";
  third.key = "M";
  first.dispatcher = second.dispatcher = third.dispatcher = "__lua";
  second.description = "Another terminal";
  third.description = "Quick memo";
  store.set_live(std::vector{first, second, third});
  EXPECT_TRUE(shows("bound twice", terminal));
  EXPECT_TRUE(shows("memo", memo));
  // Words in another order are the ranked search's: its index is made again as well.
  EXPECT_TRUE(loop_until([&] { return shows("twice bound", terminal); }, 20s));

  // The doubled key's row says so, with what each of its bindings does.
  type("bound twice");
  activate(0);
  EXPECT_THAT(
      testing::find_all<Gtk::Label>(detail()) | std::views::transform([](Gtk::Label* l) {
        return std::string(l->get_text());
      }) | std::ranges::to<std::vector>(),
      ::testing::IsSupersetOf({std::string("Bound twice: both run"), std::string("\u2022 Lua code"),
                               std::string("\u2022 Another terminal")}));

  // Changes that come while the ranked index is being made: the page ends with the ranked
  // index of the last list, not of one in between.
  services::Bind note = third, sketch = third;
  note.key = "N";
  note.description = "Quick note";
  sketch.key = "K";
  sketch.description = "Quick sketch";
  // Two lists set back to back: the page must end with the index of the second, so the memo-free
  // "sketch" list is found and "note" is not.
  store.set_live(std::vector{first, note});
  store.set_live(std::vector{first, sketch});
  EXPECT_TRUE(
      loop_until([&] { return shows("sketch quick", "super + k \u2014 Quick sketch"); }, 20s));
  EXPECT_FALSE(shows("note quick", "super + n \u2014 Quick note"));

  // With the live list gone, the page falls back to the export, which has no memo.
  store.set_live(std::nullopt);
  EXPECT_FALSE(shows("memo", memo));
  store.set_export({});
}

TEST_F(AskViewTest, CommandResultRunsTheCommandAndLeavesThePane) {
  // The recorder stands in for mos-update and logs each run's arguments; a run with none writes
  // just "\n".
  const fs::path log = sandbox_.recorder("mos-update");
  build();
  type("mos-update");
  activate(0);
  EXPECT_THAT(testing::texts(detail()),
              ElementsAre("mos-update",
                          "Update both the system (pacman) and the marl ecosystem (marlsync) in "
                          "one go.",
                          "[Run]"));
  const auto shown = children(detail());
  EXPECT_TRUE(shown[0]->has_css_class("page-title"));
  EXPECT_TRUE(as<Gtk::Label>(shown[1]).get_wrap());
  EXPECT_EQ(shown[2]->get_halign(), Gtk::Align::START);
  click(*shown[2]);
  EXPECT_TRUE(loop_until([&] { return testing::Sandbox::read(log) == "\n"; }));
  // Running the command leaves the detail pane with the very same widgets.
  EXPECT_EQ(children(detail()), shown);
}

TEST_F(AskViewTest, PaneChangesOnlyOnActivation) {
  build();
  type("notes");
  activate(0);
  const auto shown = children(detail());
  ASSERT_EQ(shown.size(), 1u);
  // Filtering to no rows does not clear what an earlier activation put in the pane.
  type("nothing matches this");
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(children(detail()), shown);

  // A row that names no item of the index is ignored.
  for (const char* name : {"11", "x", "-1"}) {
    auto* stray = Gtk::make_managed<Gtk::ListBoxRow>();
    stray->set_name(name);
    stray->set_child(*Gtk::make_managed<Gtk::Label>("stray"));
    results().append(*stray);
    click(*stray);
    EXPECT_EQ(children(detail()), shown) << name;
    results().remove(*stray);
  }

  // Activating again builds the pane anew.
  type("notes");
  activate(0);
  ASSERT_EQ(children(detail()).size(), 1u);
  // The same result activated again gives new widgets, so the children differ from the earlier
  // ones.
  EXPECT_NE(children(detail()), shown);
}

TEST_F(AskViewTest, EnterInTheEntryActivatesTheFirstResult) {
  build();
  // What the entry does when Enter is pressed in it.
  const auto enter = [&] { g_signal_emit_by_name(entry().gobj(), "activate"); };
  type("launch");
  enter();
  EXPECT_EQ(testing::texts(detail()).at(0), "marllaunch");
  type("nothing matches this");
  enter();
  EXPECT_EQ(testing::texts(detail()).at(0), "marllaunch");
}

// In the real window: showing the Ask page puts the keyboard focus into the search, and the
// keys a user types there filter the list and Enter opens the first result.
TEST(AskPageInTheMainWindow, TypingIntoTheShownPageSearchesAndEnterOpens) {
  testing::Sandbox sandbox;
  MainWindow main = build_main_window(testing::test_application());
  main.window->present();
  auto& paned = as<Gtk::Paned>(main.stack->get_child_by_name("ask"));
  auto& entry = as<Gtk::Entry>(children(*paned.get_start_child()).at(0));
  auto& detail = as<Gtk::Box>(testing::scrolled_child(paned.get_end_child()));
  // The window's focus widget, whether or not the seat has a keyboard yet.
  const auto search_focused = [&] {
    Gtk::Widget* focus = main.window->get_focus();
    return focus && (focus == &entry || focus->is_ancestor(entry));
  };
  ASSERT_TRUE(loop_until([&] { return main.window->get_mapped(); }));
  // The window opens on another page, so the search does not hold the focus until Ask is shown.
  EXPECT_FALSE(search_focused());
  main.stack->set_visible_child("ask");
  EXPECT_TRUE(loop_until(search_focused));

  // Real key presses on a virtual keyboard; the main loop keeps running meanwhile.
  auto typing = Gio::Subprocess::create({"wtype", "-s", "1000", "marlj", "-k", "Return"});
  bool typed = false;
  typing->wait_async([&](Glib::RefPtr<Gio::AsyncResult>&) { typed = true; });
  EXPECT_TRUE(loop_until([&] { return typed; }));
  EXPECT_TRUE(loop_until([&] { return !children(detail).empty(); }));
  EXPECT_EQ(entry.get_text(), "marlj");
  // "marlj" narrows to marljot alone, and Return opens it as the first result.
  EXPECT_THAT(testing::texts(detail), ElementsAre("marljot", "Open notes/reminders.", "[Run]"));
  main.window->destroy();
  testing::drain_main_loop();
}

}  // namespace
}  // namespace marlguide::ui
