// The guide text rendering and the Learn page, built on the compositor and inspected widget by
// widget.

#include "ui/learn_view.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>
#include <gtkmm/viewport.h>
#include <stdlib.h>

#include <chrono>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "content/guides.hpp"
#include "content/markdown.hpp"
#include "gtk_app.hpp"
#include "harness.hpp"
#include "ui/markdown.hpp"
#include "ui/window.hpp"

namespace marlguide::ui {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Collects the direct children of a widget in sibling order by walking first child and next
// sibling; a widget without children gives an empty vector, and the tests index into the result to
// follow a layout down level by level.
std::vector<Gtk::Widget*> children(Gtk::Widget& w) {
  std::vector<Gtk::Widget*> out;
  for (auto* c = w.get_first_child(); c; c = c->get_next_sibling()) out.push_back(c);
  return out;
}

template <typename T>
T& as(Gtk::Widget* w) {
  // The dynamic cast fails whenever the layout differs from what the test expects, and the thrown
  // message names the actual GObject type so the failure shows which widget was found instead.
  auto* t = dynamic_cast<T*>(w);
  if (!t)
    throw std::runtime_error(std::string("unexpected widget ") + G_OBJECT_TYPE_NAME(w->gobj()));
  return *t;
}

// A scrolled window wraps a child that cannot scroll itself in a viewport.
Gtk::Widget* scrolled_child(Gtk::ScrolledWindow& scrolled) {
  Gtk::Widget* child = scrolled.get_child();
  // Handles both cases, with and without a viewport, so callers reach the real content the same
  // way.
  if (auto* viewport = dynamic_cast<Gtk::Viewport*>(child)) return viewport->get_child();
  return child;
}

// Keeps the rendered widgets alive for the test and frees them afterwards.
class Rendered {
 public:
  // Parses the text into blocks and renders them with the given bindings; with no bindings, key
  // directives keep the text as written.
  Rendered(std::string_view text, const std::vector<content::Keybind>& binds = {})
      : box_(render_blocks(content::parse_blocks(text), binds)) {
    // The rendered box has no parent, so the sink takes its floating reference; without it the box
    // could be freed while the test still inspects it.
    g_object_ref_sink(box_->gobj());
  }
  // Drops the one reference taken in the constructor, which frees the whole rendered tree.
  ~Rendered() { g_object_unref(box_->gobj()); }
  Gtk::Box& box() { return *box_; }
  std::vector<Gtk::Widget*> rows() { return children(*box_); }

 private:
  // Owned through the GObject reference taken in the constructor, not through C++ ownership.
  Gtk::Box* box_;
};

// Throws through as() when the widget is not a label, so a wrong layout fails the test instead of
// reading garbage.
std::string text_of(Gtk::Widget* w) { return as<Gtk::Label>(w).get_text(); }

// The key-chip test writes the combination as " SUPER + Return " and expects this binding's
// combination "super + return" to be shown, so the lookup matches despite different case and
// surrounding spaces.
const std::vector<content::Keybind> kBinds{
    {"super + return", "Open a terminal", "apps", "kitty", "exec,kitty"},
};

TEST(RenderBlocks, EmptyTextGivesAnEmptyVerticalBox) {
  // An empty string and a string of only blank and whitespace lines must both give no rows at all.
  for (const char* text : {"", "\n  \n\n"}) {
    Rendered r(text);
    EXPECT_EQ(r.box().get_orientation(), Gtk::Orientation::VERTICAL);
    EXPECT_EQ(r.box().get_spacing(), 10);
    EXPECT_TRUE(r.rows().empty()) << text;
  }
}

TEST(RenderBlocks, HeadingsUseSizedBoldMarkup) {
  // Leading and trailing spaces around "## Setup" are dropped; "##Setup" lacks the space and "###
  // Setup" is a third level, so only the first two lines become headings.
  Rendered r("  ## Setup  \n# A **b** & <c>\n##Setup\n### Setup");
  const auto rows = r.rows();
  ASSERT_EQ(rows.size(), 4u);
  auto& h2 = as<Gtk::Label>(rows[0]);
  EXPECT_TRUE(h2.get_use_markup());
  // A second-level heading gets size 'medium' and a first-level one 'large', both wrapped in bold.
  EXPECT_EQ(h2.get_label(), "<b><span size='medium'>Setup</span></b>");
  EXPECT_EQ(h2.get_xalign(), 0.0f);
  EXPECT_TRUE(h2.get_wrap());
  auto& h1 = as<Gtk::Label>(rows[1]);
  // Heading text is escaped but not given emphasis: '&' becomes '&amp;', '<' and '>' become '&lt;'
  // and '&gt;', and '**' stays literal.
  EXPECT_EQ(h1.get_label(), "<b><span size='large'>A **b** &amp; &lt;c&gt;</span></b>");
  // get_text strips the markup, so the visible text is the original heading with its characters
  // restored.
  EXPECT_EQ(h1.get_text(), "A **b** & <c>");
  // Not headings: shown as paragraphs with their marks.
  EXPECT_EQ(text_of(children(*rows[2]).at(0)), "##Setup");
  EXPECT_EQ(text_of(children(*rows[3]).at(0)), "### Setup");
}

TEST(RenderBlocks, EveryLineIsItsOwnRowAndBulletsGetADot) {
  // Four lines give four rows; "-Open" has no space after the dash and so is a plain paragraph,
  // not a bullet.
  Rendered r("first line\nsecond line\n- Open the launcher\n-Open");
  const auto rows = r.rows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(text_of(children(*rows[0]).at(0)), "first line");
  EXPECT_EQ(text_of(children(*rows[1]).at(0)), "second line");

  // A bullet row is a horizontal box holding a dot label and then a paragraph container with the
  // text.
  auto& bullet = as<Gtk::Box>(rows[2]);
  EXPECT_EQ(bullet.get_orientation(), Gtk::Orientation::HORIZONTAL);
  EXPECT_EQ(bullet.get_spacing(), 6);
  const auto parts = children(bullet);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(text_of(parts[0]), "•");
  EXPECT_EQ(text_of(children(*parts[1]).at(0)), "Open the launcher");

  EXPECT_EQ(text_of(children(*rows[3]).at(0)), "-Open");
}

TEST(RenderBlocks, RunButtonsSitBetweenTextLabels) {
  // The first line uses "command|label", the second has no label part, and the third opens [Run]
  // without closing it.
  Rendered r("Press [Run]uptime|Show uptime[/Run] now\n[Run]reboot[/Run]\nSee [Run]x");
  const auto rows = r.rows();
  ASSERT_EQ(rows.size(), 3u);

  auto& line = as<Gtk::Box>(rows[0]);
  EXPECT_EQ(line.get_orientation(), Gtk::Orientation::HORIZONTAL);
  EXPECT_EQ(line.get_spacing(), 6);
  const auto parts = children(line);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(text_of(parts[0]), "Press ");
  // The button's label is the part after the bar, "Show uptime", not the command "uptime".
  EXPECT_EQ(as<Gtk::Button>(parts[1]).get_label(), "Show uptime");
  EXPECT_EQ(text_of(parts[2]), " now");
  auto& label = as<Gtk::Label>(parts[0]);
  EXPECT_TRUE(label.get_wrap());
  // Text labels around directives wrap at 48 characters and align left, so long lines stay inside
  // the page.
  EXPECT_EQ(label.get_max_width_chars(), 48);
  EXPECT_EQ(label.get_xalign(), 0.0f);

  const auto lone = children(*rows[1]);
  ASSERT_EQ(lone.size(), 1u);
  // With no bar, the command itself, "reboot", is used as the button label.
  EXPECT_EQ(as<Gtk::Button>(lone[0]).get_label(), "reboot");

  const auto unclosed = children(*rows[2]);
  ASSERT_EQ(unclosed.size(), 1u);
  // An unclosed [Run] is not a directive: the whole line, marker included, stays in one text
  // label.
  EXPECT_EQ(text_of(unclosed[0]), "See [Run]x");
}

TEST(RenderBlocks, BlankTextBetweenDirectivesAddsNoLabel) {
  // The three spaces between the two directives give no label, leaving exactly the button and the
  // chip.
  Rendered r("[Run]a[/Run]   [Show Keybind]x[/Show Keybind]");
  const auto parts = children(*r.rows().at(0));
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_NE(dynamic_cast<Gtk::Button*>(parts[0]), nullptr);
  EXPECT_TRUE(parts[1]->has_css_class("keybind-chip"));
}

TEST(RenderBlocks, KeyChipsShowTheUsersOwnCombo) {
  const char* text = "Press [Show Keybind] SUPER + Return [/Show Keybind]";
  // Each pair is a set of bindings and the chip text expected with it: a matching binding shows
  // its own combination, while no bindings show the written combination without its surrounding
  // spaces.
  for (const auto& [binds, shown] :
       {std::pair{kBinds, "super + return"},
        std::pair{std::vector<content::Keybind>{}, "SUPER + Return"}}) {
    Rendered r(text, binds);
    const auto parts = children(*r.rows().at(0));
    ASSERT_EQ(parts.size(), 2u);
    auto& chip = as<Gtk::Label>(parts[1]);
    EXPECT_EQ(chip.get_text(), shown);
    // The chip is plain text, so characters such as '<' or '&' in a combination would be shown as
    // they are.
    EXPECT_FALSE(chip.get_use_markup());
    EXPECT_TRUE(chip.has_css_class("keybind-chip"));
  }
}

TEST(RenderBlocks, EmphasisBecomesMarkupOverEscapedText) {
  // The first line mixes both kinds of emphasis with characters that must be escaped; the second
  // has a single '**' with no partner.
  Rendered r("Use **bold** and `mono` with <tags> & more\nA lonely ** marker");
  const auto rows = r.rows();
  ASSERT_EQ(rows.size(), 2u);
  auto& label = as<Gtk::Label>(children(*rows[0]).at(0));
  // Worked example: "**bold**" becomes "<b>bold</b>", "`mono`" becomes "<tt>mono</tt>", and '<',
  // '>' and '&' are escaped outside the emphasis.
  EXPECT_EQ(label.get_label(), "Use <b>bold</b> and <tt>mono</tt> with &lt;tags&gt; &amp; more");
  EXPECT_EQ(label.get_text(), "Use bold and mono with <tags> & more");
  // GTK refuses the unbalanced markup and leaves the label empty.
  EXPECT_EQ(text_of(children(*rows[1]).at(0)), "");
}

TEST(RenderBlocks, RunButtonStartsItsCommandEveryClick) {
  // The process id in the directory name keeps concurrent test runs from sharing one log file.
  const fs::path dir = fs::temp_directory_path() / ("run-button-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path log = dir / "clicks";
  // Each run of the command appends one "click" line to the log, so the line count tells how often
  // the button ran it.
  Rendered r("[Run]echo click >> '" + log.string() + "'|Log a click[/Run]");
  auto& button = as<Gtk::Button>(children(*r.rows().at(0)).at(0));
  // Counts only lines that are exactly "click"; a missing file reads as zero.
  auto lines = [&] {
    std::ifstream in(log);
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line == "click";
    return n;
  };
  // Two clicks must give two lines, so a button that ran its command only the first time would
  // fail on the second pass.
  for (int clicks = 1; clicks <= 2; ++clicks) {
    g_signal_emit_by_name(button.gobj(), "clicked");
    // The command can finish after the emit returns, so the main loop is drained and the log is
    // read again until the count matches or the wait gives up.
    EXPECT_TRUE(testing::wait_until([&] {
      testing::drain_main_loop();
      return lines() == clicks;
    })) << "after click "
        << clicks;
  }
  fs::remove_all(dir);
}

// A code block is one selectable monospace block, kept as written, and its button puts the
// text on the clipboard.
TEST(RenderBlocks, CodeBlocksShowTheirLinesAsTheyAreAndCopyThem) {
  // Includes a '#', a '**' pair and a leading "--", which outside a fenced block would be read as
  // markup, to show the block keeps them literally.
  const std::string code =
      "-- Start the panel once per session\n"
      "hl.on(\"hyprland.start\", function()\n"
      "    hl.exec_cmd(\"waybar\")  # not a heading, **not bold**\n"
      "end)";
  // This gives three rows: the paragraph, the code block from the "```lua" fence, and the bullet
  // after the closing fence.
  Rendered r("Put this in `hyprland.lua`:\n```lua\n" + code + "\n```\n- [Run]true|After[/Run]");
  const auto rows = r.rows();
  ASSERT_EQ(rows.size(), 3u);
  auto& block = as<Gtk::Box>(rows[1]);
  EXPECT_TRUE(block.has_css_class("code-block"));
  const auto parts = children(block);
  ASSERT_EQ(parts.size(), 2u);
  auto& scroller = as<Gtk::ScrolledWindow>(parts[0]);
  // A label is not scrollable itself: the scrolled window puts it in a viewport.
  auto& text = as<Gtk::Label>(as<Gtk::Viewport>(scroller.get_child()).get_child());
  // The label text matches the code exactly, with no trailing newline from the line before the
  // closing fence.
  EXPECT_EQ(text.get_text(), code);
  EXPECT_FALSE(text.get_use_markup());
  EXPECT_TRUE(text.get_selectable());
  EXPECT_FALSE(text.get_wrap());
  EXPECT_TRUE(text.has_css_class("code-text"));
  // The line after the block is parsed again.
  EXPECT_EQ(as<Gtk::Button>(children(*children(*rows[2]).at(1)).at(0)).get_label(), "After");

  auto& copy = as<Gtk::Button>(parts[1]);
  EXPECT_EQ(copy.get_label(), "Copy");
  auto clipboard = copy.get_clipboard();
  // Seeding the clipboard with other text makes the later read prove that the click replaced it.
  clipboard->set_text("something else");
  g_signal_emit_by_name(copy.gobj(), "clicked");
  // The label changes to "Copied" as soon as the click is handled.
  EXPECT_EQ(copy.get_label(), "Copied");
  std::optional<std::string> pasted;
  // Reading the clipboard is asynchronous: the callback stores the text, and the main loop is
  // drained below until it has run.
  clipboard->read_text_async([&](Glib::RefPtr<Gio::AsyncResult>& result) {
    pasted = clipboard->read_text_finish(result).raw();
  });
  EXPECT_TRUE(testing::wait_until([&] {
    testing::drain_main_loop();
    return pasted.has_value();
  }));
  EXPECT_EQ(pasted, code);
  // The label returns to "Copy" only later, so the test waits for it rather than checking at once.
  EXPECT_TRUE(testing::wait_until([&] {
    testing::drain_main_loop();
    return copy.get_label() == "Copy";
  }));
}

// Each case pairs a category with its section title: hyphens become spaces and only the first
// character of each piece is raised, so empty pieces keep their spaces ("a--b" gives "A  B") and
// the rest of a piece is never lowered.
TEST(SectionTitle, UpperCasesTheFirstCharacterOfEachPiece) {
  struct Case {
    const char* category;
    const char* title;
  } cases[] = {
      {"getting-started", "Getting Started"},
      {"daily-use", "Daily Use"},
      {"apps", "Apps"},
      {"extras", "Extras"},
      {"a--b", "A  B"},
      {"-x-", " X "},
      {"", ""},
      // One character for one, as everywhere in the program: ß has no single capital.
      {"\xc3\x9f"
       "e-mail",
       "\xc3\x9f"
       "e Mail"},
      {"\xc3\xa9lan", "\xc3\x89lan"},
      {"ALREADY-upper", "ALREADY Upper"},
  };
  for (const auto& c : cases) EXPECT_EQ(section_title(c.category), c.title) << c.category;
  // A Turkish locale gives no dotted capital I.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  // Stops the test when the system lacks this locale, before anything has been changed.
  ASSERT_NE(std::setlocale(LC_ALL, "tr_TR.UTF-8"), nullptr);
  EXPECT_EQ(section_title("internet-and-wifi"), "Internet And Wifi");
  std::setlocale(LC_ALL, previous.c_str());
}

// A content tree on disk, loaded as the guide library would load it.
class LearnViewTest : public ::testing::Test {
 protected:
  // The process id and the test name make each test's content tree separate, so tests cannot see
  // each other's files.
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("learn-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Only the welcome guide has a beginner text, used by the display-mode test.
    guide("getting-started", "welcome", "Welcome", "# Hello\nNormal text", "Simple text");
    guide("getting-started", "basics", "Basics", "Basics text");
    guide("apps", "zebra", "Zebra", "z");
    guide("apps", "launcher", "Launcher", "l");
    guide("extras", "misc", "Misc", "m");
    // Stored in the extras directory but its meta names the apps category; the sidebar test
    // expects it listed under Apps.
    guide("extras", "moved", "Moved to apps", "moved", "", "category = \"apps\"\n");
    // Only the system directory is written; the user directory never exists here.
    guides_ = content::load_guides(root_ / "system", root_ / "user");
  }
  // Releases the view if one was built, then drains the loop so pending work runs before the
  // content tree is removed.
  void TearDown() override {
    if (paned_) g_object_unref(paned_->gobj());
    testing::drain_main_loop();
    fs::remove_all(root_);
  }

  // Writes one guide as a directory holding meta.toml, content.md and, only when a beginner text
  // is given, content.beginner.md.
  void guide(const std::string& category, const std::string& id, const std::string& title,
             const std::string& text, const std::string& beginner = "",
             const std::string& extra_meta = "") {
    const fs::path dir = root_ / "system" / category / id;
    fs::create_directories(dir);
    std::ofstream(dir / "meta.toml") << "title = \"" << title << "\"\n" << extra_meta;
    std::ofstream(dir / "content.md") << text;
    if (!beginner.empty()) std::ofstream(dir / "content.beginner.md") << beginner;
  }

  // Sinks the floating reference so the view lives without a parent; TearDown releases it, and a
  // test that builds twice must release the first view itself.
  Gtk::Paned& build(config::DisplayMode mode) {
    paned_ = learn_view(guides_, {}, mode);
    g_object_ref_sink(paned_->gobj());
    return *paned_;
  }

  // The sidebar list sits inside the scrolled window that forms the paned's start child.
  Gtk::ListBox& sidebar() {
    return as<Gtk::ListBox>(scrolled_child(as<Gtk::ScrolledWindow>(paned_->get_start_child())));
  }
  Gtk::Stack& stack() { return as<Gtk::Stack>(paned_->get_end_child()); }

  // Lists the sidebar's visible texts in order, marking section headers with brackets so tests can
  // tell them apart from guides.
  std::vector<std::string> row_texts() {
    std::vector<std::string> out;
    // Stops at the first index with no row, so an empty list gives an empty vector.
    for (int i = 0; auto* row = sidebar().get_row_at_index(i); ++i) {
      auto& label = as<Gtk::Label>(row->get_child());
      const std::string text = label.get_text();
      out.push_back(label.has_css_class("section-header") ? "[" + text + "]" : text);
    }
    return out;
  }

  // Shows the guide's page, as selecting its row does.
  void show_page(const std::string& name) { stack().set_visible_child(name); }

  // The guide page that the page's holder has received, if it has been shown.
  Gtk::Widget* built_page(const std::string& name) {
    // Each stack page is a holder box that receives the guide page once it is first shown; more
    // than one child means it was built again.
    auto& holder = as<Gtk::Box>(stack().get_child_by_name(name));
    const auto inside = children(holder);
    EXPECT_LE(inside.size(), 1u) << name << " was built more than once";
    // A null result means the page has not been built yet.
    return inside.empty() ? nullptr : inside.front();
  }

  // The text labels of a guide page, in order, after its title; the page is shown first.
  std::vector<std::string> page_texts(const std::string& name) {
    // Showing the page first is what triggers the build, so the holder is inspected only
    // afterwards.
    show_page(name);
    Gtk::Widget* built = built_page(name);
    if (!built) {
      ADD_FAILURE() << name << " has no page after being shown";
      return {};
    }
    auto& scrolled = as<Gtk::ScrolledWindow>(built);
    EXPECT_TRUE(scrolled.get_vexpand());
    EXPECT_TRUE(scrolled.get_hexpand());
    auto& page = as<Gtk::Box>(scrolled_child(scrolled));
    EXPECT_TRUE(page.has_css_class("view-content"));
    EXPECT_EQ(page.get_spacing(), 12);
    const auto parts = children(page);
    // A page holds exactly two parts: the title label and the container of rendered rows.
    EXPECT_EQ(parts.size(), 2u);
    std::vector<std::string> out{text_of(parts.at(0))};
    EXPECT_TRUE(parts.at(0)->has_css_class("page-title"));
    // Headings are labels themselves, while paragraphs are containers whose first child is the
    // label, matching the layouts checked in the rendering tests.
    for (auto* row : children(*parts.at(1))) {
      if (auto* label = dynamic_cast<Gtk::Label*>(row))
        out.push_back(label->get_text());
      else
        out.push_back(text_of(children(*row).at(0)));
    }
    return out;
  }

  fs::path root_;
  std::vector<content::Guide> guides_;
  // Holds the reference taken in build(), released in TearDown or by a test that builds again.
  Gtk::Paned* paned_ = nullptr;
};

// Sections follow a fixed order that is not alphabetical, while guides within a section are
// ordered by identifier, not title: basics comes before welcome, and moved sits between launcher
// and zebra.
TEST_F(LearnViewTest, SidebarListsSectionsThenGuidesByIdentifier) {
  build(config::DisplayMode::Normal);
  EXPECT_THAT(row_texts(), ElementsAre("[Getting Started]", "Basics", "Welcome", "[Apps]",
                                       "Launcher", "Moved to apps", "Zebra", "[Extras]", "Misc"));
  std::vector<std::string> names;
  for (int i = 0; auto* row = sidebar().get_row_at_index(i); ++i) {
    const bool heading = as<Gtk::Label>(row->get_child()).has_css_class("section-header");
    // Section headers can be neither selected nor activated; guide rows can be both.
    EXPECT_EQ(row->get_selectable(), !heading);
    EXPECT_EQ(row->get_activatable(), !heading);
    // A guide row's name is "category/id", the same name its stack page uses.
    if (!heading) names.push_back(row->get_name());
  }
  EXPECT_THAT(names, ElementsAre("getting-started/basics", "getting-started/welcome",
                                 "apps/launcher", "apps/moved", "apps/zebra", "extras/misc"));
}

TEST_F(LearnViewTest, LayoutOfThePane) {
  auto& paned = build(config::DisplayMode::Normal);
  EXPECT_EQ(paned.get_orientation(), Gtk::Orientation::HORIZONTAL);
  // The sidebar starts 220 pixels wide and asks for that width, and the paned neither shrinks nor
  // resizes it.
  EXPECT_EQ(paned.get_position(), 220);
  EXPECT_FALSE(paned.get_shrink_start_child());
  EXPECT_FALSE(paned.get_resize_start_child());
  int width = 0, height = 0;
  paned.get_start_child()->get_size_request(width, height);
  EXPECT_EQ(width, 220);
  EXPECT_EQ(sidebar().get_selection_mode(), Gtk::SelectionMode::SINGLE);
  EXPECT_TRUE(sidebar().has_css_class("sidebar"));
  EXPECT_TRUE(stack().get_hexpand());
  EXPECT_TRUE(stack().get_vexpand());
}

TEST_F(LearnViewTest, FirstGuideIsShownAndSelectionSwitchesPages) {
  build(config::DisplayMode::Normal);
  // The first guide in sidebar order is selected and shown when the view is built.
  EXPECT_EQ(stack().get_visible_child_name(), "getting-started/basics");
  ASSERT_NE(sidebar().get_selected_row(), nullptr);
  EXPECT_EQ(sidebar().get_selected_row()->get_name(), "getting-started/basics");

  // A heading cannot be selected: nothing changes.
  sidebar().select_row(*sidebar().get_row_at_index(3));
  EXPECT_EQ(sidebar().get_selected_row()->get_name(), "getting-started/basics");
  EXPECT_EQ(stack().get_visible_child_name(), "getting-started/basics");

  // Row 8 is Misc, the last guide.
  sidebar().select_row(*sidebar().get_row_at_index(8));
  EXPECT_EQ(stack().get_visible_child_name(), "extras/misc");
  sidebar().unselect_all();
  // Clearing the selection keeps the last page visible.
  EXPECT_EQ(stack().get_visible_child_name(), "extras/misc");
}

TEST_F(LearnViewTest, EveryPageIsKnownAtOnceAndBuiltWhenFirstShown) {
  build(config::DisplayMode::Normal);
  std::vector<std::string> pages;
  // Every guide has a named page from the start, in the same order as the sidebar rows.
  for (auto* child : children(stack())) pages.push_back(stack().get_page(*child)->get_name());
  EXPECT_THAT(pages, ElementsAre("getting-started/basics", "getting-started/welcome",
                                 "apps/launcher", "apps/moved", "apps/zebra", "extras/misc"));
  // Only the first guide's page exists yet.
  EXPECT_NE(built_page("getting-started/basics"), nullptr);
  for (const char* later : {"getting-started/welcome", "apps/launcher", "extras/misc"})
    EXPECT_EQ(built_page(later), nullptr) << later;

  // Selecting a row shows that guide's whole page, built then, and only once.
  sidebar().select_row(*sidebar().get_row_at_index(8));
  EXPECT_EQ(stack().get_visible_child_name(), "extras/misc");
  EXPECT_THAT(page_texts("extras/misc"), ElementsAre("Misc", "m"));
  // Row 1 is Basics; switching away and back must not rebuild Misc, which built_page would report
  // as a second child.
  sidebar().select_row(*sidebar().get_row_at_index(1));
  sidebar().select_row(*sidebar().get_row_at_index(8));
  EXPECT_THAT(page_texts("extras/misc"), ElementsAre("Misc", "m"));
  // In Normal mode welcome shows content.md: its "# Hello" heading and then the paragraph.
  EXPECT_THAT(page_texts("getting-started/welcome"),
              ElementsAre("Welcome", "Hello", "Normal text"));
  // Zebra was never shown, so its page is still unbuilt.
  EXPECT_EQ(built_page("apps/zebra"), nullptr);
}

// Beginner and Dad read content.beginner.md when a guide has one; Normal and Compact read
// content.md.
TEST_F(LearnViewTest, BeginnerAndDadModesPickTheSimplerText) {
  const struct {
    config::DisplayMode mode;
    const char* text;
  } cases[] = {
      {config::DisplayMode::Normal, "Normal text"},
      {config::DisplayMode::Compact, "Normal text"},
      {config::DisplayMode::Beginner, "Simple text"},
      {config::DisplayMode::Dad, "Simple text"},
  };
  for (const auto& c : cases) {
    build(c.mode);
    EXPECT_EQ(page_texts("getting-started/welcome").back(), c.text);
    // Guides without a simpler text keep their own.
    EXPECT_THAT(page_texts("getting-started/basics"), ElementsAre("Basics", "Basics text"));
    // Each mode builds a new view, so the previous one is released first, or build() would drop
    // its pointer without releasing it.
    g_object_unref(paned_->gobj());
    paned_ = nullptr;
  }
}

TEST_F(LearnViewTest, NoGuidesGiveEmptyPanes) {
  // Clears the guides loaded in SetUp, so the view is built from an empty list.
  guides_.clear();
  build(config::DisplayMode::Normal);
  EXPECT_EQ(sidebar().get_row_at_index(0), nullptr);
  EXPECT_TRUE(children(stack()).empty());
}

// The main window reads the guides and bindings once and shows them on its Learn page.
TEST(MainWindowLearnPage, ShowsTheShippedGuidesWithTheUsersKeys) {
  // A separate home with the example bindings makes key chips show those combinations instead of
  // the real user's.
  const fs::path home = fs::temp_directory_path() / ("learn-home-" + std::to_string(getpid()));
  fs::create_directories(home / ".config/hypr");
  fs::copy_file(testing::source_root() / "data/examples/binds.json",
                home / ".config/hypr/binds.json", fs::copy_options::overwrite_existing);
  // Saves HOME, treating an unset one as empty, so it can be restored at the end.
  const std::string old_home = ::getenv("HOME") ? ::getenv("HOME") : "";
  ::setenv("MARLGUIDE_CONTENT_DIR", (testing::source_root() / "content").c_str(), 1);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);

  ::testing::internal::CaptureStderr();
  // Building the window must write nothing to stderr, so every shipped guide must load without
  // warnings.
  MainWindow main = build_main_window(testing::test_application());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "");

  auto& paned = as<Gtk::Paned>(main.stack->get_child_by_name("learn"));
  auto& guides = as<Gtk::Stack>(paned.get_end_child());
  // Nothing of the library is built while the window shows Home...
  main.window->present();
  ASSERT_TRUE(testing::loop_until([&] { return main.window->get_mapped(); }));
  // The Learn pages are not built while another page of the window is showing.
  EXPECT_TRUE(children(guides).empty());
  // ...and all of it is listed once Learn is shown.
  main.stack->set_visible_child("learn");
  ASSERT_TRUE(testing::loop_until([&] { return paned.get_mapped(); }));
  // Every guide found by load_guides, which reads the same environment, gets a page once Learn is
  // mapped.
  EXPECT_EQ(children(guides).size(), content::load_guides().size());
  EXPECT_EQ(guides.get_visible_child_name(), "getting-started/welcome");

  // The longest shipped title wraps inside the sidebar, whole words on each line.
  auto& sidebar =
      as<Gtk::ListBox>(scrolled_child(as<Gtk::ScrolledWindow>(paned.get_start_child())));
  Gtk::Label* longest = nullptr;
  for (int i = 0; auto* row = sidebar.get_row_at_index(i); ++i) {
    auto& label = as<Gtk::Label>(row->get_child());
    // Compares sizes in bytes, which picks the title with the most bytes, not always the one with
    // the most characters.
    if (!longest || label.get_text().size() > longest->get_text().size()) longest = &label;
  }
  ASSERT_NE(longest, nullptr);
  // The width is read only after the label has been allocated, since it is zero before.
  ASSERT_TRUE(testing::loop_until([&] { return longest->get_width() > 0; }));
  EXPECT_LE(longest->get_width(), 220);
  // More than one layout line with no ellipsis shows the title wraps instead of being cut.
  EXPECT_GT(longest->get_layout()->get_line_count(), 1) << longest->get_text();
  EXPECT_FALSE(longest->get_layout()->is_ellipsized());

  // The welcome guide's first key chip shows the combination from the user's bindings.
  bool found_chip = false;
  // Children go to the front and widgets are taken from the back, so widgets are visited breadth
  // first in their order on the page.
  std::vector<Gtk::Widget*> todo{guides.get_visible_child()};
  while (!todo.empty() && !found_chip) {
    Gtk::Widget* w = todo.back();
    todo.pop_back();
    if (w->has_css_class("keybind-chip")) {
      // The chip must show the combination from the copied binds.json, not the text written in the
      // guide.
      EXPECT_EQ(as<Gtk::Label>(w).get_text(), "super + space");
      found_chip = true;
    }
    for (auto* c : children(*w)) todo.insert(todo.begin(), c);
  }
  EXPECT_TRUE(found_chip);

  // Destroys the window and drains the loop before the environment is restored and the home
  // directory removed.
  main.window->destroy();
  testing::drain_main_loop();
  ::unsetenv("MARLGUIDE_CONTENT_DIR");
  ::unsetenv("XDG_DATA_HOME");
  ::setenv("HOME", old_home.c_str(), 1);
  fs::remove_all(home);
}

}  // namespace
}  // namespace marlguide::ui
