// The key binding list and its temporary rebind, on the compositor: rows as built, "Try it"
// starting the demonstration, and "Apply temporarily" calling the stand-in hyprctl, whose
// binding then answers a real key press.

#include "ui/keybind_viewer.hpp"

#include <giomm/socketclient.h>
#include <giomm/unixsocketaddress.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/expander.h>
#include <gtkmm/image.h>
#include <gtkmm/listbox.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "content/keybinds.hpp"
#include "content/markdown.hpp"
#include "content/search.hpp"
#include "gtk_app.hpp"
#include "harness.hpp"
#include "hyprctl_standin.hpp"
#include "services/binding_calls.hpp"
#include "services/binding_text.hpp"
#include "services/captured_run.hpp"
#include "ui/keybind_merge.hpp"
#include "ui/keybind_store.hpp"
#include "ui/markdown.hpp"
#include "ui/tour/tour.hpp"
#include "views.hpp"

namespace marlguide::ui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::as;
using testing::children;
using testing::click;
using ::testing::ElementsAre;
using testing::find_all;
using testing::has_accessible_label;
using testing::loop_until;

using Calls = std::vector<std::vector<std::string>>;
using Call = std::vector<std::string>;

// The three differ in their last two fields: kBrowser sets both, kWorkspace neither, kLock only
// the last; the row test maps the fourth field to "Try it" and the last to the rebind button.
const content::Keybind kBrowser{"super + b", "Open the web browser", "apps", "firefox",
                                "exec,firefox"};
const content::Keybind kWorkspace{"super + 1", "Go to workspace 1", "workspaces", std::nullopt,
                                  std::nullopt};
const content::Keybind kLock{"super + l", "Lock the screen", "system", std::nullopt,
                             "exec,hyprlock"};

class KeybindViewerTest : public ::testing::Test {
 protected:
  // The window is destroyed before the main loop is drained, so callbacks queued by its teardown
  // run before the next test starts.
  void TearDown() override {
    if (window_) {
      window_->destroy();
      window_.reset();
    }
    testing::drain_main_loop();
  }

  // Shows `widget` in a window of its own, as the Home page would; a row goes into a list.
  void show(Gtk::Widget& widget) {
    // A fresh window for each call; a window from an earlier call in the same test is replaced.
    window_ = std::make_unique<Gtk::Window>();
    window_->set_application(testing::test_application());
    window_->set_default_size(800, 500);
    window_->set_title("keybind viewer test");
    // A ListBoxRow can only sit inside a ListBox, so a row is wrapped in a managed list that the
    // window then owns.
    if (auto* row = dynamic_cast<Gtk::ListBoxRow*>(&widget)) {
      auto* list = Gtk::make_managed<Gtk::ListBox>();
      list->append(*row);
      window_->set_child(*list);
    } else {
      window_->set_child(widget);
    }
    window_->present();
    // Mapped means GTK has realised the widget on screen; the compositor's own view is waited for
    // separately below.
    ASSERT_TRUE(loop_until([&] { return widget.get_mapped(); }));
    // A popover opened before the compositor shows its parent never gets its own place on
    // screen, and GTK waits for it forever.
    ASSERT_TRUE(loop_until([] {
      // Matched by the title set above; a window listed but not yet visible does not count.
      for (const auto& w : testing::sway_windows())
        if (w.title == "keybind viewer test" && w.visible) return true;
      return false;
    }));
  }

  // The children of a row's box: chip, description, then the optional buttons.
  static std::vector<Gtk::Widget*> row_parts(Gtk::ListBoxRow& row) {
    // The row's child is its horizontal box, so its children are the row's parts in order.
    return children(*row.get_child());
  }

  testing::Sandbox sandbox_;
  std::unique_ptr<Gtk::Window> window_;
};

TEST_F(KeybindViewerTest, EmptyListShowsOnlyTheTitleAndTheNote) {
  // An empty list gives only the heading and the note, with no scrolled list.
  Gtk::Widget* section = keybinds_section({});
  show(*section);
  auto& box = as<Gtk::Box>(section);
  EXPECT_EQ(box.get_orientation(), Gtk::Orientation::VERTICAL);
  EXPECT_EQ(box.get_spacing(), 6);
  EXPECT_THAT(testing::texts(box),
              ElementsAre("Keybinds", "No binds.json found at ~/.config/hypr/binds.json"));
  const auto parts = children(box);
  EXPECT_TRUE(parts[0]->has_css_class("page-title"));
  EXPECT_EQ(as<Gtk::Label>(parts[0]).get_xalign(), 0.0f);
  EXPECT_TRUE(parts[1]->has_css_class("dim-label"));
}

TEST_F(KeybindViewerTest, SectionListsOneRowPerBindingInOrder) {
  Gtk::Widget* section = keybinds_section({kBrowser, kWorkspace, kLock});
  show(*section);
  const auto parts = children(*section);
  // With bindings there are two children, the heading and the scrolled list; the note is gone.
  ASSERT_EQ(parts.size(), 2u);
  auto& scrolled = as<Gtk::ScrolledWindow>(parts[1]);
  EXPECT_EQ(scrolled.get_min_content_height(), 320);
  EXPECT_TRUE(scrolled.get_vexpand());
  auto& list = as<Gtk::ListBox>(testing::scrolled_child(&scrolled));
  EXPECT_EQ(list.get_selection_mode(), Gtk::SelectionMode::NONE);
  EXPECT_TRUE(list.has_css_class("boxed-list"));
  std::vector<std::string> combos;
  // The loop ends when get_row_at_index returns null past the last row.
  for (int i = 0; auto* row = list.get_row_at_index(i); ++i)
    combos.push_back(as<Gtk::Label>(row_parts(*row).at(0)).get_text());
  EXPECT_THAT(combos, ElementsAre("super + b", "super + 1", "super + l"));
}

TEST_F(KeybindViewerTest, RowsOfferTryItAndRebindOnlyWhereTheBindingHasThem) {
  // Each case states whether the row should offer "Try it" and the rebind button.
  const struct {
    content::Keybind bind;
    bool try_it, rebind;
  } cases[] = {
      {kBrowser, true, true},
      {kWorkspace, false, false},
      {kLock, false, true},
      {{"super + v", "Paste", "apps", "marlpaste", std::nullopt}, true, false},
  };
  for (const auto& c : cases) {
    Gtk::ListBoxRow* row = keybind_row(c.bind);
    // The row is never put in a window, so ref_sink takes GTK's floating reference and the unref
    // at the end frees it.
    g_object_ref_sink(row->gobj());
    EXPECT_FALSE(row->get_selectable());
    auto& box = as<Gtk::Box>(row->get_child());
    EXPECT_EQ(box.get_orientation(), Gtk::Orientation::HORIZONTAL);
    EXPECT_EQ(box.get_spacing(), 12);
    EXPECT_EQ((std::vector{box.get_margin_top(), box.get_margin_bottom(), box.get_margin_start(),
                           box.get_margin_end()}),
              (std::vector{6, 6, 8, 8}));

    const auto parts = row_parts(*row);
    // The bools add as 0 or 1: the chip and the description plus one per optional button, so kLock
    // expects 3 parts and kBrowser 4.
    ASSERT_EQ(parts.size(), 2u + c.try_it + c.rebind) << c.bind.combo;
    auto& chip = as<Gtk::Label>(parts[0]);
    EXPECT_EQ(chip.get_text(), c.bind.combo);
    EXPECT_TRUE(chip.has_css_class("keybind-chip"));
    EXPECT_EQ(chip.get_width_chars(), 20);
    EXPECT_EQ(chip.get_xalign(), 0.0f);
    auto& description = as<Gtk::Label>(parts[1]);
    EXPECT_EQ(description.get_text(), c.bind.description);
    EXPECT_TRUE(description.get_hexpand());
    EXPECT_TRUE(description.get_wrap());
    EXPECT_EQ(description.get_xalign(), 0.0f);
    if (c.try_it) {
      EXPECT_EQ(as<Gtk::Button>(parts[2]).get_label(), "Try it");
    }
    if (c.rebind) {
      // The rebind button is always last, so back() finds it whether or not "Try it" comes before
      // it.
      auto& edit = as<Gtk::MenuButton>(parts.back());
      EXPECT_EQ(edit.get_icon_name(), "document-edit-symbolic");
      EXPECT_EQ(edit.get_tooltip_text(), "Temporary rebind");
      EXPECT_TRUE(has_accessible_label(edit, "Temporary rebind"));
      auto& popover_box = as<Gtk::Box>(edit.get_popover()->get_child());
      EXPECT_EQ(popover_box.get_orientation(), Gtk::Orientation::VERTICAL);
      EXPECT_EQ(popover_box.get_spacing(), 8);
      EXPECT_EQ((std::vector{popover_box.get_margin_top(), popover_box.get_margin_bottom(),
                             popover_box.get_margin_start(), popover_box.get_margin_end()}),
                (std::vector{10, 10, 10, 10}));
      const auto inside = children(popover_box);
      // Five children in order: the note, the entry, the conflict label, the failure label and the
      // apply button; open_popover relies on these positions.
      ASSERT_EQ(inside.size(), 5u);
      auto& note = as<Gtk::Label>(inside[0]);
      EXPECT_EQ(note.get_text(),
                "Temporary — resets on reload/login.\nEdit hyprland.lua for a permanent change.");
      EXPECT_TRUE(note.has_css_class("dim-label"));
      EXPECT_TRUE(note.get_wrap());
      EXPECT_EQ(as<Gtk::Entry>(inside[1]).get_placeholder_text(), "e.g. super + shift + u");
      EXPECT_TRUE(has_accessible_label(*inside[1], "New key combination"));
      // The conflict note and the failure line stay hidden until there is something to say.
      EXPECT_FALSE(as<Gtk::Label>(inside[2]).get_visible());
      EXPECT_FALSE(as<Gtk::Label>(inside[3]).get_visible());
      auto& apply = as<Gtk::Button>(inside[4]);
      EXPECT_EQ(apply.get_label(), "Apply temporarily");
      EXPECT_TRUE(apply.has_css_class("suggested-action"));
    }
    // Drops the reference taken by ref_sink above.
    g_object_unref(row->gobj());
  }
}

TEST_F(KeybindViewerTest, TryItStartsTheDemonstrationEveryClick) {
  // Each run of the recorded firefox adds one line to the log, so two clicks must leave exactly
  // two newlines; a second click that did nothing would leave one.
  const fs::path log = sandbox_.recorder("firefox");
  Gtk::ListBoxRow* row = keybind_row(kBrowser);
  show(*row);
  auto& try_it = as<Gtk::Button>(row_parts(*row).at(2));
  click(try_it);
  EXPECT_TRUE(loop_until([&] { return testing::Sandbox::read(log) == "\n"; }));
  click(try_it);
  EXPECT_TRUE(loop_until([&] { return testing::Sandbox::read(log) == "\n\n"; }));
}

// The rebind popover of a row shown in a window, open.
class RebindTest : public KeybindViewerTest {
 protected:
  void SetUp() override {
    standin_ = std::make_unique<testing::HyprctlStandin>(sandbox_.dir());
    standin_->install();
  }
  void TearDown() override {
    KeybindViewerTest::TearDown();
    standin_.reset();
  }

  void open_popover(const content::Keybind& bind,
                    std::shared_ptr<const std::vector<content::Keybind>> all = {}) {
    // `all` is empty unless a test passes the full list for the conflict check.
    Gtk::ListBoxRow* row = keybind_row(bind, std::move(all));
    show(*row);
    edit_ = &as<Gtk::MenuButton>(row_parts(*row).back());
    // popup() only starts opening; the popover is used only once it is mapped.
    edit_->popup();
    ASSERT_TRUE(loop_until([&] { return popover().get_mapped(); }));
    const auto inside = children(*popover().get_child());
    entry_ = &as<Gtk::Entry>(inside.at(1));
    conflict_ = &as<Gtk::Label>(inside.at(2));
    failure_ = &as<Gtk::Label>(inside.at(3));
    apply_ = &as<Gtk::Button>(inside.at(4));
  }
  Gtk::Popover& popover() { return *edit_->get_popover(); }

  // Types the text into the entry and clicks "Apply temporarily".
  void apply(const std::string& text) {
    entry_->set_text(text);
    click(*apply_);
  }

  // Every hyprctl call but the binding list's queries, once `count` of them have arrived
  // and no more follow for a moment.
  Calls calls_after(std::size_t count) {
    // Drops the "-j binds" queries that the list itself makes, so only the calls the rebind sends
    // are counted.
    const auto calls = [&] {
      Calls out;
      for (auto& call : standin_->calls())
        if (call != Call{"-j", "binds"}) out.push_back(std::move(call));
      return out;
    };
    // Waits for at least `count` calls, then runs the main loop 300 ms with a condition that is
    // never true, so stray later calls also arrive before the final snapshot.
    EXPECT_TRUE(loop_until([&] { return calls().size() >= count; }));
    loop_until([] { return false; }, 300ms);
    return calls();
  }

  std::unique_ptr<testing::HyprctlStandin> standin_;
  Gtk::MenuButton* edit_ = nullptr;
  Gtk::Entry* entry_ = nullptr;
  Gtk::Label* conflict_ = nullptr;
  Gtk::Label* failure_ = nullptr;
  Gtk::Button* apply_ = nullptr;

  // The commands bound to the combination in the stand-in Hyprland, in binding order.
  std::vector<std::string> bound(int mods, const std::string& key) {
    std::vector<std::string> out;
    for (const auto& b : standin_->bindings())
      if (b.value("mods", -1) == mods && b.value("key", "") == key)
        out.push_back(b.value("command", ""));
    return out;
  }
};

TEST_F(RebindTest, AppliesTheTypedKeysToTheRowsProgramAndCloses) {
  open_popover(kBrowser);
  // The typed keys are split on "+" and upper-cased: "super+shift+u" becomes modifiers SUPER and
  // SHIFT with key U, and the chunk runs the row's program.
  apply("super+shift+u");
  const std::string chunk = services::lua_replace_chunk({{"SUPER", "SHIFT"}, "U"}, "firefox",
                                                        "MOS Help: temporary binding");
  // One status query, then one eval of the replace chunk, in that order.
  EXPECT_EQ(calls_after(2), (Calls{{"-j", "status"}, {"eval", chunk}}));
  EXPECT_TRUE(loop_until([&] { return !popover().get_visible(); }));
  // The entry keeps the typed text after the popover closes.
  EXPECT_EQ(entry_->get_text(), "super+shift+u");
  EXPECT_EQ(bound(65, "U"), std::vector<std::string>{"firefox"});

  // Applying again leaves one binding on the combination, not two.
  edit_->popup();
  click(*apply_);
  calls_after(4);
  EXPECT_EQ(bound(65, "U"), std::vector<std::string>{"firefox"});
}

TEST_F(RebindTest, EnterInTheEntryApplies) {
  open_popover(kBrowser);
  // Spaces around "+" are allowed, as in the row's own combo.
  entry_->set_text("super + b");
  // What the entry emits when Enter is pressed in it.
  g_signal_emit_by_name(entry_->gobj(), "activate");
  const auto calls = calls_after(2);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].front(), "eval");
  EXPECT_TRUE(loop_until([&] { return !popover().get_visible(); }));
}

TEST_F(RebindTest, ACombinationAlreadyBoundIsNamedBeforeApplying) {
  const auto all = std::make_shared<const std::vector<content::Keybind>>(std::vector{
      content::Keybind{"super + q", "Close the focused window", "", std::nullopt, std::nullopt},
      kBrowser});
  open_popover(kBrowser, all);
  // The conflict label updates as the text changes, before any apply, and ignores case: "SUPER +
  // Q" matches "super + q".
  entry_->set_text("SUPER + Q");
  EXPECT_TRUE(conflict_->get_visible());
  EXPECT_EQ(conflict_->get_text(), "super + q is already: Close the focused window");
  // A combination no other binding uses hides the label again.
  entry_->set_text("super + shift + q");
  EXPECT_FALSE(conflict_->get_visible());
  // Applying is still allowed.
  apply("super + q");
  EXPECT_EQ(calls_after(2).size(), 2u);
  EXPECT_TRUE(loop_until([&] { return !popover().get_visible(); }));
}

TEST_F(RebindTest, ARefusedKeyKeepsThePopoverOpenAndSaysSo) {
  open_popover(kBrowser);
  apply("super + nosuchkey");
  calls_after(2);
  EXPECT_TRUE(loop_until([&] { return failure_->get_visible(); }));
  EXPECT_EQ(failure_->get_text(), "Hyprland refused the key — see the terminal for details.");
  EXPECT_TRUE(popover().get_visible());
}

TEST_F(RebindTest, TextWithoutAKeyDoesNothingAndKeepsThePopoverOpen) {
  open_popover(kBrowser);
  // Empty text, spaces only, a lone "+" and pluses with spaces name no key, so each leaves the
  // popover open and sends nothing.
  for (const char* text : {"", "   ", "+", " + + "}) {
    apply(text);
    EXPECT_TRUE(popover().get_visible()) << '"' << text << '"';
  }
  // Only the call made afterwards arrives.
  apply("super + b");
  // Exactly two calls after the valid apply shows the four empty attempts sent none.
  const auto calls = calls_after(2);
  ASSERT_EQ(calls.size(), 2u);
  // "super + b" is trimmed around "+" and upper-cased to SUPER and B.
  EXPECT_EQ(calls[1], (Call{"eval", services::lua_replace_chunk({{"SUPER"}, "B"}, "firefox",
                                                                "MOS Help: temporary binding")}));
}

TEST_F(RebindTest, SingleKeyBindingAnswersThatKey) {
  const fs::path pressed = sandbox_.dir() / "pressed";
  // The binding's command creates a file, so a real key press leaves a trace the test can check.
  open_popover(
      {"super + f", "Make a mark", "apps", std::nullopt, "exec,touch '" + pressed.string() + "'"});
  // A key alone, with no modifier.
  apply("F1");
  calls_after(2);
  EXPECT_TRUE(loop_until([&] { return !popover().get_visible(); }));

  // The compositor took it: pressing F1 alone runs the command.
  EXPECT_TRUE(loop_until(
      [&] {
        services::run_captured("wtype", {"-k", "F1"}, 3000ms);
        return loop_until([&] { return fs::exists(pressed); }, 300ms);
      },
      15s));
}

// The section, the key chips and the search on the store, whose live list comes from the
// stand-in Hyprland: its configuration's bindings (with their labels as descriptions) and
// whatever `hyprctl eval` adds.
class LiveKeybindsTest : public KeybindViewerTest {
 protected:
  void SetUp() override {
    standin_ = std::make_unique<testing::HyprctlStandin>(sandbox_.dir());
    standin_->install();
    // The compositor's configuration; the user has no export.
    fs::create_directories(standin_->config().parent_path());
    // Only the third binding carries modifiers, listed with SHIFT before SUPER.
    std::ofstream(standin_->config()) << R"({"bindings": [
        {"action": "exec", "command": "foot", "key": "Return", "label": "Open a terminal"},
        {"action": "exec", "command": "thunar", "key": "E", "label": "Open the files"},
        {"action": "exec", "command": "cliphist", "key": "V", "mods": ["SHIFT", "SUPER"],
         "label": "Clipboard history"}]})";
    standin_->start_events();
    // keybind_store() is shared by the whole process, so each test starts with no export and no
    // live list, and TearDown clears the live list again.
    store().set_export({});
    store().set_live(std::nullopt);
  }
  void TearDown() override {
    KeybindViewerTest::TearDown();
    store().set_live(std::nullopt);
    standin_.reset();
  }

  static KeybindStore& store() { return keybind_store(); }

  // The texts a row shows, in order, joined by " | "; a popover's are not on show.
  static void row_texts(Gtk::Widget& w, std::string& line) {
    // Popovers are skipped so the rebind popover's texts never join a row's line.
    if (dynamic_cast<Gtk::Popover*>(&w)) return;
    // Empty labels are skipped, so hidden blank labels add no " | ".
    if (auto* label = dynamic_cast<Gtk::Label*>(&w); label && !label->get_text().empty())
      line += (line.empty() ? "" : " | ") + label->get_text();
    for (auto* child : children(w)) row_texts(*child, line);
  }
  // The section's rows as shown (a heading is a row of its own), top-level list only.
  static std::vector<std::string> shown(Gtk::Widget& section) {
    std::vector<std::string> out;
    // Only the first list found is read, so lists nested inside rows are not treated as rows of
    // their own.
    const auto lists = testing::find_all<Gtk::ListBox>(section);
    if (lists.empty()) return out;
    for (int i = 0; auto* row = lists.front()->get_row_at_index(i); ++i) {
      std::string line;
      row_texts(*row, line);
      out.push_back(line);
    }
    return out;
  }

  // What `hyprctl eval` answers.
  void eval(const std::string& chunk) { EXPECT_EQ(standin_->run({"eval", chunk}), "ok"); }

  // Posts a reload event without reloading, as Hyprland does when the edited configuration
  // does not parse: the bindings stay as they are.
  void post_reload_event() {
    // The control socket sits next to the event socket and takes raw event lines.
    const fs::path control = standin_->event_socket().parent_path() / ".standin-control.sock";
    auto address = Gio::UnixSocketAddress::create(control.string());
    auto connection = Gio::SocketClient::create()->connect(address);
    // An event line is "name>>data"; here the data is empty.
    const std::string line = "configreloaded>>\n";
    connection->get_output_stream()->write(line);
    connection->close();
  }

  std::unique_ptr<testing::HyprctlStandin> standin_;
};

TEST_F(LiveKeybindsTest, WithoutAnExportTheLiveBindingsAreListedWithTheirDescriptions) {
  Gtk::Widget* section = keybinds_section(store());
  show(*section);
  // Before refresh there is neither an export nor a live list, so the section shows the
  // missing-file note.
  EXPECT_THAT(testing::texts(*section),
              ElementsAre("Keybinds", "No binds.json found at ~/.config/hypr/binds.json"));
  store().refresh();
  ASSERT_TRUE(loop_until([&] { return store().live(); }));
  EXPECT_THAT(shown(*section),
              ElementsAre("Other bindings", "super + return | Open a terminal",
                          "super + e | Open the files", "super + shift + v | Clipboard history"));
  // Nothing here can be tried or rebound: the compositor does not say what they run.
  EXPECT_TRUE(testing::find_all<Gtk::Button>(*section).empty());
  EXPECT_TRUE(testing::find_all<Gtk::MenuButton>(*section).empty());
}

TEST_F(LiveKeybindsTest, TheExportIsMarkedByWhatHyprlandReallyHas) {
  content::Keybind files{"super + e", "Files", "apps", "thunar", "exec,thunar"};
  content::Keybind lock{"super + l", "Lock", "system", std::nullopt, "exec,hyprlock"};
  // `files` matches a live binding on super + e; `lock` matches none.
  store().set_export({files, lock});
  Gtk::Widget* section = keybinds_section(store());
  show(*section);
  store().refresh();
  ASSERT_TRUE(loop_until([&] { return store().live(); }));
  // Export rows come first; a live binding already in the export is not repeated under "Other
  // bindings", so the live super + e appears only once, as "Files".
  EXPECT_THAT(shown(*section), ElementsAre("super + e | Files | Try it",
                                           "super + l | Lock | Not active in Hyprland right now",
                                           "Other bindings", "super + return | Open a terminal",
                                           "super + shift + v | Clipboard history"));
  // Only the binding Hyprland has is marked active.
  const auto rows = testing::find_all<Gtk::ListBoxRow>(*section);
  std::vector<bool> marked;
  for (auto* row : rows) {
    const auto images = testing::find_all<Gtk::Image>(*row);
    const auto mark = std::ranges::find_if(
        images, [](Gtk::Image* i) { return i->get_tooltip_text() == "Active in Hyprland"; });
    marked.push_back(mark != images.end());
    if (mark != images.end()) {
      EXPECT_TRUE(has_accessible_label(**mark, "Active in Hyprland"));
    }
  }
  // Five rows in all: the two export rows, the heading and the two live-only rows; only the first
  // is live.
  EXPECT_THAT(marked, ElementsAre(true, false, false, false, false));
}

TEST_F(LiveKeybindsTest, ABindingAddedWithEvalAppearsAfterAReloadEventAndDoublesShow) {
  Gtk::Widget* section = keybinds_section(store());
  show(*section);
  store().refresh();
  ASSERT_TRUE(loop_until([&] { return store().live(); }));
  // One eval adds a new combination, the other doubles super + e with a second command.
  eval(R"(hl.bind("SUPER + N", hl.dsp.exec_cmd("marljot"), {description = "Quick memo"}))");
  eval(R"(hl.bind("SUPER + E", hl.dsp.exec_cmd("nautilus"), {description = "Other files"}))");
  // The reload event makes the store read the live list again, and the rows change only after
  // that.
  post_reload_event();
  // Five rows: the heading and four bindings, the doubled key still one row.
  ASSERT_TRUE(loop_until([&] { return shown(*section).size() == 5; }));
  EXPECT_THAT(shown(*section),
              ElementsAre("Other bindings", "super + return | Open a terminal",
                          "super + e | Open the files | Bound twice: both run | "
                          "\u2022 Open the files | \u2022 Other files",
                          "super + shift + v | Clipboard history", "super + n | Quick memo"));

  // Ask finds the doubled key by what the row says, and the new one by its description.
  const auto index = content::build_search_index({}, *store().current());
  const auto found = [&](std::string_view query) {
    std::vector<std::string> rows;
    for (const auto i : content::matching_items(index, query, 10))
      rows.push_back(index[i].row_text);
    return rows;
  };
  EXPECT_THAT(found("bound twice"), ElementsAre("super + e \u2014 Open the files"));
  EXPECT_THAT(found("memo"), ElementsAre("super + n \u2014 Quick memo"));
}

TEST_F(LiveKeybindsTest, TheToursBindingIsShownAsTemporaryAndGoesWhenPutBack) {
  Gtk::Widget* section = keybinds_section(store());
  show(*section);
  // What a tour step does to the user's key, and what "Next" does after it.
  services::replace_binding({{"SUPER"}, "E"}, "thunar ; marlguide --tour-event files",
                            kTourBindingDescription);
  ASSERT_TRUE(loop_until([&] {
    const auto rows = shown(*section);
    return std::ranges::contains(rows, "Temporary bindings");
  }));
  EXPECT_THAT(shown(*section),
              ElementsAre("Other bindings", "super + return | Open a terminal",
                          "super + shift + v | Clipboard history", "Temporary bindings",
                          "super + e | MOS Help: temporary binding for the tour"));
  // Put back with a plain command and no description; the expectations show that row then reads
  // "Lua code" and leaves the temporary group.
  services::replace_binding({{"SUPER"}, "E"}, "thunar");
  ASSERT_TRUE(
      loop_until([&] { return !std::ranges::contains(shown(*section), "Temporary bindings"); }));
  EXPECT_THAT(shown(*section),
              ElementsAre("Other bindings", "super + return | Open a terminal",
                          "super + shift + v | Clipboard history", "super + e | Lua code"));
}

TEST_F(LiveKeybindsTest, TheToursBindingIsTemporaryUntilNextPutsTheUsersBack) {
  // A two-step tour whose first step takes over super + e; the export is the configuration.
  sandbox_.write(sandbox_.user_content() / "tours/onboarding.toml", R"(
[[step]]
id = "files"
title = "Open the files"
body = "Press super + e."
rebind_combo = "SUPER + E"
success_event = "files-opened"

[[step]]
id = "last"
title = "That was all"
body = "Done."
)");
  // Loaded from the configuration, so export rows keep its modifier order, "shift + super + v".
  store().set_export(content::load_keybinds());
  Gtk::Widget* section = keybinds_section(store());
  show(*section);
  // The first step's rebind_combo takes over super + e.
  tour::start_tour(window_->get_display());
  ASSERT_TRUE(
      loop_until([&] { return std::ranges::contains(shown(*section), "Temporary bindings"); }));
  // No "Other bindings" heading, since every live binding is in the export; the user's super + e
  // is inactive while the tour holds the combination.
  EXPECT_THAT(shown(*section),
              ElementsAre("super + return | Open a terminal",
                          "super + e | Open the files | Not active in Hyprland right now",
                          "shift + super + v | Clipboard history", "Temporary bindings",
                          "super + e | MOS Help: temporary binding for the tour"));

  // "Next" on the tour's card puts the user's own binding back.
  Gtk::Button* next = nullptr;
  // Searches every toplevel, since the tour's card is its own window; if several buttons read
  // "Next", the last one found is used.
  for (auto* window : Gtk::Window::list_toplevels())
    for (auto* button : testing::find_all<Gtk::Button>(*window))
      if (button->get_label() == "Next") next = button;
  ASSERT_NE(next, nullptr);
  click(*next);
  ASSERT_TRUE(
      loop_until([&] { return !std::ranges::contains(shown(*section), "Temporary bindings"); }));
  EXPECT_THAT(shown(*section),
              ElementsAre("super + return | Open a terminal", "super + e | Open the files",
                          "shift + super + v | Clipboard history"));
  // Ends the tour so its state does not carry into later tests.
  tour::shutdown_tour();
}

TEST_F(LiveKeybindsTest, AGuidesChipShowsTheKeyAsReallyBound) {
  // Two chips inside guide text: one written with modifiers in another order and upper case, one
  // not bound.
  const auto blocks = content::parse_blocks(
      "Paste from [Show Keybind]SHIFT + SUPER + V[/Show Keybind] or "
      "[Show Keybind]super + x[/Show Keybind]");
  Gtk::Box* page = render_blocks(blocks, *store().current());
  show(*page);
  const auto chips = [&] {
    std::vector<std::string> out;
    for (auto* label : testing::find_all<Gtk::Label>(*page))
      if (label->has_css_class("keybind-chip"))
        out.push_back(label->get_text() +
                      (label->has_css_class("keybind-chip-inactive") ? " (inactive)" : ""));
    return out;
  };
  // With no live list, chips show the text as written and none is marked inactive.
  EXPECT_THAT(chips(), ElementsAre("SHIFT + SUPER + V", "super + x"));
  store().refresh();
  ASSERT_TRUE(loop_until([&] { return store().live(); }));
  // Once the live list is in, a bound chip shows the combination as the live list spells it, and
  // one that is not bound gets the inactive class.
  EXPECT_THAT(chips(), ElementsAre("super + shift + v", "super + x (inactive)"));
}

}  // namespace
}  // namespace marlguide::ui
