// The Ask page's ranked answers on the compositor: the rows after those that contain the typed
// text, questionnaire and quick fix rows, a question typed with real key presses, and the page
// opened with a query.

#include <giomm/subprocess.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/stack.h>
#include <gtkmm/window.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gtk_app.hpp"
#include "harness.hpp"
#include "ui/ask_view.hpp"
#include "ui/window.hpp"
#include "views.hpp"

namespace marlguide::ui {
namespace {

namespace fs = std::filesystem;
using testing::as;
using testing::children;
using testing::click;
using ::testing::Contains;
using ::testing::ElementsAre;
using testing::loop_until;

struct Row {
  std::string title;
  bool ranked = false;
  std::string kind;
  std::string snippet_markup;
  std::string name;
};

std::vector<Row> rows_of(Gtk::ListBox& results) {
  std::vector<Row> out;
  for (int i = 0; auto* row = results.get_row_at_index(i); ++i) {
    Row r;
    r.name = row->get_name();
    r.ranked = row->has_css_class("ranked-result");
    const auto labels = testing::find_all<Gtk::Label>(*row);
    for (auto* label : labels) {
      if (label->has_css_class("result-kind"))
        r.kind = label->get_text();
      else if (label->has_css_class("result-snippet"))
        r.snippet_markup = label->get_label();
      else if (r.title.empty())
        r.title = label->get_text();
    }
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<std::string> titles(const std::vector<Row>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.title);
  return out;
}

// The main window over the shipped content and the example bindings, in a home of its own.
class AskAnswersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox_.set("MARLGUIDE_CONTENT_DIR", (testing::source_root() / "content").string());
    fs::create_directories(sandbox_.dir() / ".config/hypr");
    fs::copy_file(testing::source_root() / "data/examples/binds.json",
                  sandbox_.dir() / ".config/hypr/binds.json");
    main_ = build_main_window(testing::test_application());
    main_.window->present();
    ASSERT_TRUE(loop_until([&] { return main_.window->get_mapped(); }));
  }
  void TearDown() override {
    for (auto* window : Gtk::Window::list_toplevels())
      if (window != main_.window && window->has_css_class("wizard-dialog")) window->destroy();
    main_.window->destroy();
    testing::drain_main_loop();
  }

  Gtk::Paned& ask() { return as<Gtk::Paned>(main_.stack->get_child_by_name("ask")); }
  Gtk::Entry& entry() { return as<Gtk::Entry>(children(*ask().get_start_child()).at(0)); }
  Gtk::ListBox& results() {
    return as<Gtk::ListBox>(testing::scrolled_child(children(*ask().get_start_child()).at(1)));
  }
  Gtk::Box& detail() { return as<Gtk::Box>(testing::scrolled_child(ask().get_end_child())); }

  // Shows the page, types the query and waits for the ranked rows, which come from their own
  // thread the first time.
  std::vector<Row> search(const std::string& query) {
    main_.stack->set_visible_child("ask");
    EXPECT_TRUE(loop_until([&] { return ask().get_mapped(); }));
    entry().set_text(query);
    EXPECT_TRUE(loop_until([&] {
      const auto rows = rows_of(results());
      return std::ranges::any_of(rows, [](const Row& r) { return r.ranked; });
    })) << query;
    return rows_of(results());
  }

  // The ranked row of that title and kind.
  Gtk::ListBoxRow& ranked_row(const std::string& title, const std::string& kind) {
    const auto rows = rows_of(results());
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].ranked && rows[i].title == title && rows[i].kind == kind)
        return *results().get_row_at_index(static_cast<int>(i));
    ADD_FAILURE() << "no " << kind << " row " << title;
    return *results().get_row_at_index(0);
  }

  testing::Sandbox sandbox_;
  MainWindow main_;
};

TEST_F(AskAnswersTest, RankedRowsFollowTheTypedTextRowsOnceEachWithKindAndSnippet) {
  // The window opens on Home, which never builds the index; Ask does, when it is first shown.
  const fs::path kept = sandbox_.dir() / "cache/marlguide/search";
  testing::drain_main_loop();
  EXPECT_FALSE(fs::exists(kept));
  const auto rows = search("screenshot");
  EXPECT_TRUE(fs::exists(kept));
  // First the rows that contain the typed text, as they always were: plain titles.
  ASSERT_FALSE(rows.empty());
  EXPECT_FALSE(rows.front().ranked);
  EXPECT_EQ(rows.front().title, "Taking screenshots");
  const auto first_ranked = std::ranges::find_if(rows, [](const Row& r) { return r.ranked; });
  EXPECT_TRUE(std::all_of(first_ranked, rows.end(), [](const Row& r) { return r.ranked; }))
      << "ranked rows only after the others";
  EXPECT_TRUE(std::all_of(rows.begin(), first_ranked,
                          [](const Row& r) { return r.kind.empty() && r.snippet_markup.empty(); }));
  std::set<std::string> names;
  for (const auto& r : rows) EXPECT_TRUE(names.insert(r.name).second) << r.title << " twice";
  EXPECT_LE(rows.size(), kMaxResults);

  // A ranked row tells its kind and shows the words it was found by in bold.
  for (auto it = first_ranked; it != rows.end(); ++it) {
    EXPECT_THAT(
        (std::vector<std::string>{"Guide", "Key", "Command", "Troubleshooter", "Quick fix"}),
        Contains(it->kind))
        << it->title;
  }
  const auto with_bold = std::ranges::find_if(first_ranked, rows.end(), [](const Row& r) {
    return r.snippet_markup.find("<b>") != std::string::npos;
  });
  ASSERT_NE(with_bold, rows.end());

  // A question that has no row containing it has only ranked rows, the answer among the first.
  const auto answers = search("how do I take a picture of the screen");
  ASSERT_GE(answers.size(), 3u);
  EXPECT_TRUE(answers.front().ranked);
  EXPECT_THAT((std::vector<std::string>{answers[0].title, answers[1].title, answers[2].title}),
              Contains("Taking screenshots"));
}

TEST_F(AskAnswersTest, AQuestionnaireRowOpensTheWizardOnIt) {
  search("speaker muted");
  auto& row = ranked_row("No sound", "Troubleshooter");
  const auto before = children(detail());
  click(row);
  Gtk::Window* wizard = nullptr;
  ASSERT_TRUE(loop_until([&] {
    for (auto* window : Gtk::Window::list_toplevels())
      if (window->has_css_class("wizard-dialog")) wizard = window;
    return wizard && wizard->get_mapped();
  }));
  EXPECT_EQ(wizard->get_transient_for(), main_.window);
  // Straight at the questionnaire's first question, not the list of problems.
  EXPECT_THAT(testing::texts(as<Gtk::Box>(wizard->get_child())).at(0),
              ::testing::StartsWith("Look at the speaker icon on the panel."));
  EXPECT_EQ(children(detail()), before) << "the pane stays as it was";
}

TEST_F(AskAnswersTest, AQuickFixRowShowsItsButtonAndStatusLineAsOnHome) {
  const fs::path systemctl = sandbox_.recorder("systemctl");
  search("restart the sound system");
  click(ranked_row("Fix sound", "Quick fix"));
  const auto shown = children(detail());
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(as<Gtk::Label>(shown[0]).get_text(), "Fix sound");
  EXPECT_TRUE(shown[0]->has_css_class("page-title"));
  auto& run = as<Gtk::Button>(shown[1]);
  auto& status = as<Gtk::Label>(shown[2]);
  EXPECT_EQ(run.get_label(), "Fix sound");
  EXPECT_EQ(status.get_text(), "");
  click(run);
  EXPECT_EQ(status.get_text(), "Fix sound…");
  EXPECT_TRUE(loop_until([&] { return status.get_text() == "Fix sound: done."; }))
      << status.get_text();
  EXPECT_EQ(testing::Sandbox::read(systemctl),
            "<--user><restart><wireplumber><pipewire><pipewire.socket><pipewire-pulse>"
            "<pipewire-pulse.socket>\n");
}

// Real key presses on a virtual keyboard, into the page the user opened.
TEST_F(AskAnswersTest, AQuestionTypedWithRealKeysFindsItsAnswerAmongTheFirstThree) {
  main_.stack->set_visible_child("ask");
  ASSERT_TRUE(loop_until([&] {
    Gtk::Widget* focus = main_.window->get_focus();
    return focus && (focus == &entry() || focus->is_ancestor(entry()));
  }));
  // The ranked index is there before the keys come, as it is for anyone who reads the page
  // before typing.
  ASSERT_TRUE(loop_until([&] {
    entry().set_text("wifi");
    const auto rows = rows_of(results());
    return std::ranges::any_of(rows, [](const Row& r) { return r.ranked; });
  }));
  entry().set_text("");
  auto typing =
      Gio::Subprocess::create({"wtype", "-s", "1000", "-d", "5", "my wifi keeps disconnecting"});
  bool typed = false;
  typing->wait_async([&](Glib::RefPtr<Gio::AsyncResult>&) { typed = true; });
  ASSERT_TRUE(loop_until([&] { return typed; }));
  ASSERT_TRUE(loop_until([&] { return entry().get_text() == "my wifi keeps disconnecting"; }))
      << entry().get_text();
  const auto rows = titles(rows_of(results()));
  ASSERT_GE(rows.size(), 3u);
  EXPECT_THAT((std::vector<std::string>(rows.begin(), rows.begin() + 3)),
              Contains("Wi-Fi won't connect"));
}

TEST_F(AskAnswersTest, ShowAskOpensThePageWithTheQueryAndItsResults) {
  show_ask(main_, "monitors");
  EXPECT_EQ(main_.stack->get_visible_child_name(), "ask");
  EXPECT_EQ(entry().get_text(), "monitors");
  ASSERT_TRUE(loop_until([&] { return results().get_row_at_index(0) != nullptr; }));
  EXPECT_EQ(titles(rows_of(results())).front(), "Setting up monitors");
  // Again, on the page already shown: the new query replaces the old.
  show_ask(main_, "super+enter");
  EXPECT_EQ(entry().get_text(), "super+enter");
  ASSERT_TRUE(loop_until([&] {
    const auto rows = titles(rows_of(results()));
    return !rows.empty() && rows.front() == "super + return \u2014 Open a terminal";
  }));
}

}  // namespace
}  // namespace marlguide::ui
