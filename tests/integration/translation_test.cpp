// The interface in the user's language: the main window, Home, Ask and the wizard built here
// with the build's German catalogue, a catalogue that lacks texts, and the real program, which
// binds its catalogue before it prints or builds anything.

#include <glibmm/spawn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/entry.h>
#include <gtkmm/listbox.h>
#include <gtkmm/paned.h>
#include <gtkmm/stack.h>
#include <gtkmm/stackswitcher.h>
#include <gtkmm/stringlist.h>

#include <clocale>
#include <optional>
#include <string>
#include <vector>

#include "app/translations.hpp"
#include "content/tour.hpp"
#include "gtk_app.hpp"
#include "harness.hpp"
#include "ui/tour/layout.hpp"
#include "ui/window.hpp"
#include "views.hpp"

namespace marlguide::ui {
namespace {

namespace fs = std::filesystem;
using testing::as;
using testing::button;
using testing::children;
using testing::click;
using ::testing::Contains;
using ::testing::ElementsAre;
using testing::find_all;
using testing::loop_until;
using testing::texts;

std::vector<std::string> label_texts(Gtk::Widget& root) {
  std::vector<std::string> out;
  for (auto* l : find_all<Gtk::Label>(root)) out.push_back(l->get_text());
  return out;
}

std::vector<std::string> button_labels(Gtk::Widget& root) {
  std::vector<std::string> out;
  for (auto* b : find_all<Gtk::Button>(root))
    if (!b->get_label().empty()) out.push_back(b->get_label());
  return out;
}

// The environment of a German-speaking user, as glibc reads it: LANGUAGE picks the catalogue,
// and needs a LANG other than C (glibc ignores it under C.UTF-8).
class TranslatedInterface : public ::testing::Test {
 protected:
  void speak_german(const fs::path& locale_dir) {
    sandbox_->set("LANG", "en_US.UTF-8");
    sandbox_->set("LC_ALL", "");
    sandbox_->set("LC_MESSAGES", "");
    sandbox_->set("LANGUAGE", "de");
    sandbox_->set("MARLGUIDE_LOCALE_DIR", locale_dir.string());
    app::setup_translations();
    ASSERT_STREQ(std::setlocale(LC_MESSAGES, nullptr), "en_US.UTF-8");
  }

  MainWindow& open_main_window() {
    main_ = build_main_window(testing::test_application());
    main_->window->present();
    EXPECT_TRUE(loop_until([this] { return main_->window->get_mapped(); }));
    return *main_;
  }
  Gtk::Box& home() { return as<Gtk::Box>(testing::scrolled_child(main_->home_page)); }
  Gtk::Window* wizard() {
    for (auto* w : Gtk::Window::list_toplevels())
      if (main_ && w->get_transient_for() == main_->window) return w;
    return nullptr;
  }

  void TearDown() override {
    if (main_) {
      if (auto* w = wizard()) w->destroy();
      main_->window->destroy();
    }
    testing::drain_main_loop();
    // The environment goes back, and with it the English texts of the other tests.
    sandbox_.reset();
    app::setup_translations();
  }

  std::optional<testing::Sandbox> sandbox_{std::in_place};
  std::optional<MainWindow> main_;
};

TEST_F(TranslatedInterface, MainWindowAndHomeAreGermanAndTheirButtonsWork) {
  speak_german(testing::build_root() / "po");
  const fs::path systemctl = sandbox_->recorder("systemctl");
  auto& main = open_main_window();
  EXPECT_EQ(main.window->get_title(), "MOS-Hilfe");

  // The navigation shows the pages' German titles; their names stay.
  auto& switcher = as<Gtk::StackSwitcher>(main.window->get_child()->get_first_child());
  EXPECT_THAT(label_texts(switcher), ElementsAre("Start", "Lernen", "Fragen"));
  EXPECT_EQ(main.stack->get_visible_child_name(), "home");

  const auto labels = label_texts(home());
  EXPECT_EQ(labels.at(0), "Start");
  EXPECT_THAT(labels, Contains("Soforthilfe"));
  EXPECT_THAT(labels, Contains("Tastenkürzel"));
  EXPECT_THAT(labels, Contains("Keine binds.json unter ~/.config/hypr/binds.json gefunden"));
  EXPECT_THAT(button_labels(home()),
              ElementsAre("Ton reparieren", "WLAN neu verbinden", "Alles aktualisieren",
                          "Sicherung erstellen", "Stimmt etwas nicht?", "Rundgang wiederholen"));

  auto& modes = as<Gtk::DropDown>(children(*children(home()).at(0)).at(1));
  auto items = std::dynamic_pointer_cast<Gtk::StringList>(modes.get_model());
  ASSERT_TRUE(items);
  std::vector<std::string> names;
  for (guint i = 0; i < items->get_n_items(); ++i) names.push_back(items->get_string(i));
  EXPECT_THAT(names, ElementsAre("Normal", "Einsteiger", "Papa", "Kompakt"));
  EXPECT_EQ(modes.get_tooltip_text(), "Anzeigemodus");
  EXPECT_TRUE(testing::has_accessible_label(modes, "Anzeigemodus"));

  // A quick fix under its German name runs its command and reports in German.
  auto& status = as<Gtk::Label>(children(*children(home()).at(2)).at(2));
  click(button(home(), "Ton reparieren"));
  EXPECT_EQ(status.get_text(), "Ton reparieren …");
  EXPECT_TRUE(loop_until([&] { return status.get_text() == "Ton reparieren: erledigt."; }))
      << status.get_text();
  EXPECT_THAT(testing::Sandbox::read(systemctl), ::testing::StartsWith("<--user><restart>"));
}

TEST_F(TranslatedInterface, WizardIsGermanFromItsButtonOnHomeToAFix) {
  speak_german(testing::build_root() / "po");
  const fs::path fixed = sandbox_->dir() / "fixed";
  sandbox_->write(sandbox_->system_content() / "troubleshooting/_symptoms/no-sound.toml",
                  "[[node]]\nid = \"start\"\nprompt = \"Is the sound muted?\"\n"
                  "[node.fix]\ndescription = \"Restart the sound server.\"\n"
                  "command = \"touch '" +
                      fixed.string() + "'\"\n");
  open_main_window();

  click(button(home(), "Stimmt etwas nicht?"));
  ASSERT_TRUE(loop_until([this] { return wizard() != nullptr; }));
  Gtk::Window& dialog = *wizard();
  EXPECT_EQ(dialog.get_title(), "Stimmt etwas nicht?");
  auto& page = as<Gtk::Box>(dialog.get_child());
  // The known symptom's title is translated; the tree's own texts come from the content.
  EXPECT_THAT(texts(page), ElementsAre("Was stimmt nicht?", "[Kein Ton]"));

  click(button(page, "Kein Ton"));
  EXPECT_THAT(texts(page), ElementsAre("Is the sound muted?", "Restart the sound server.",
                                       "[Reparatur ausführen]", "", "[Von vorn beginnen]"));
  click(button(page, "Reparatur ausführen"));
  EXPECT_EQ(texts(page).at(3), "Wird ausgeführt …");
  EXPECT_TRUE(loop_until([&] { return texts(page).at(3) == "Erledigt."; })) << texts(page).at(3);
  EXPECT_TRUE(fs::exists(fixed));

  click(button(page, "Von vorn beginnen"));
  EXPECT_EQ(texts(page).at(0), "Was stimmt nicht?");
}

TEST_F(TranslatedInterface, AskFindsCommandsByTheDescriptionItShows) {
  speak_german(testing::build_root() / "po");
  auto& main = open_main_window();
  main.stack->set_visible_child("ask");
  auto& ask = as<Gtk::Paned>(main.stack->get_visible_child());
  auto& search = as<Gtk::Box>(ask.get_start_child());
  auto& entry = as<Gtk::Entry>(children(search).at(0));
  auto& results = as<Gtk::ListBox>(testing::scrolled_child(children(search).at(1)));
  EXPECT_EQ(entry.get_placeholder_text(), "Anleitungen, Tastenkürzel, Befehle durchsuchen …");
  EXPECT_TRUE(testing::has_accessible_label(entry, "Suchen"));
  ASSERT_TRUE(loop_until([&] { return results.get_row_at_index(0) != nullptr; }));

  // German words of the shown description find the command; the English ones are not shown,
  // so they find nothing among the rows that contain the typed text. (The ranked answers after
  // those rows search the English texts too.)
  const auto exact_rows = [&] {
    std::vector<std::string> out;
    for (int i = 0; auto* row = results.get_row_at_index(i); ++i)
      if (!row->has_css_class("ranked-result"))
        out.push_back(as<Gtk::Label>(row->get_child()).get_text());
    return out;
  };
  entry.set_text("zwischenablage");
  EXPECT_THAT(exact_rows(), ElementsAre("marlpaste"));
  ASSERT_NE(results.get_row_at_index(0), nullptr);
  click(*results.get_row_at_index(0));
  auto& detail = as<Gtk::Box>(testing::scrolled_child(ask.get_end_child()));
  EXPECT_THAT(texts(detail),
              ElementsAre("marlpaste", "Den Verlauf der Zwischenablage öffnen.", "[Ausführen]"));

  entry.set_text("clipboard");
  EXPECT_THAT(exact_rows(), ::testing::IsEmpty());
}

TEST_F(TranslatedInterface, LearnIsGermanWhereTheContentIsAndEnglishWhereItIsNot) {
  speak_german(testing::build_root() / "po");
  const fs::path system = sandbox_->system_content();
  sandbox_->write(system / "getting-started/welcome/meta.toml",
                  "title = \"Welcome\"\ntags = [\"greeting\"]\n"
                  "[translations.de]\ntitle = \"Willkommen\"\ntags = [\"begrüßung\"]\n");
  sandbox_->write(system / "getting-started/welcome/content.md", "Hello there\n");
  sandbox_->write(system / "getting-started/welcome/content.de.md", "Hallo du\n");
  sandbox_->write(system / "getting-started/basics/meta.toml", "title = \"Basics\"\n");
  sandbox_->write(system / "getting-started/basics/content.md", "Only in English\n");
  sandbox_->write(system / "extras/misc/meta.toml", "title = \"Misc\"\n");
  sandbox_->write(system / "extras/misc/content.md", "m\n");
  auto& main = open_main_window();
  main.stack->set_visible_child("learn");
  auto& learn = as<Gtk::Paned>(main.stack->get_visible_child());
  auto& sidebar = as<Gtk::ListBox>(testing::scrolled_child(learn.get_start_child()));
  ASSERT_TRUE(loop_until([&] { return sidebar.get_row_at_index(0) != nullptr; }));

  // The shipped categories have German headings, a folder of the user's own keeps its name;
  // a guide's title is German where its meta has one.
  std::vector<std::string> rows;
  for (int i = 0; auto* row = sidebar.get_row_at_index(i); ++i)
    rows.push_back(as<Gtk::Label>(row->get_child()).get_text());
  EXPECT_THAT(rows, ElementsAre("Erste Schritte", "Basics", "Willkommen", "Extras", "Misc"));

  auto& pages = as<Gtk::Stack>(learn.get_end_child());
  const auto page_labels = [&](const std::string& name) {
    pages.set_visible_child(name);
    return label_texts(*pages.get_child_by_name(name));
  };
  EXPECT_THAT(page_labels("getting-started/welcome"), ElementsAre("Willkommen", "Hallo du"));
  EXPECT_THAT(page_labels("getting-started/basics"), ElementsAre("Basics", "Only in English"));

  // The rows that contain the typed text are those of the titles and tags that are shown: the
  // German ones, and the English ones where there are no German ones.
  main.stack->set_visible_child("ask");
  auto& ask = as<Gtk::Paned>(main.stack->get_visible_child());
  auto& search = as<Gtk::Box>(ask.get_start_child());
  auto& entry = as<Gtk::Entry>(children(search).at(0));
  auto& results = as<Gtk::ListBox>(testing::scrolled_child(children(search).at(1)));
  ASSERT_TRUE(loop_until([&] { return results.get_row_at_index(0) != nullptr; }));
  const auto found = [&](const std::string& query) {
    entry.set_text(query);
    std::vector<std::string> out;
    for (int i = 0; auto* row = results.get_row_at_index(i); ++i)
      if (!row->has_css_class("ranked-result"))
        for (const auto& text : label_texts(*row)) out.push_back(text);
    return out;
  };
  EXPECT_THAT(found("begrüßung"), Contains("Willkommen"));
  EXPECT_THAT(found("willkommen"), Contains("Willkommen"));
  EXPECT_THAT(found("greeting"), ::testing::IsEmpty());
  EXPECT_THAT(found("welcome"), ::testing::IsEmpty());
  EXPECT_THAT(found("basics"), Contains("Basics"));
}

TEST_F(TranslatedInterface, TextsACatalogueLacksStayEnglish) {
  // A catalogue with two of the texts, and a third whose placeholders std::format cannot read.
  const fs::path locale = sandbox_->dir() / "locale";
  fs::create_directories(locale / "de/LC_MESSAGES");
  int status = -1;
  std::string out, err;
  Glib::spawn_sync(
      "",
      std::vector<std::string>{
          "msgfmt", "-o", (locale / "de/LC_MESSAGES/marlguide.mo").string(),
          (testing::source_root() / "tests/integration/fixtures/partial-de.po").string()},
      Glib::SpawnFlags::SEARCH_PATH, {}, &out, &err, &status);
  ASSERT_EQ(status, 0) << err;
  speak_german(locale);
  auto& main = open_main_window();

  auto& switcher = as<Gtk::StackSwitcher>(main.window->get_child()->get_first_child());
  EXPECT_THAT(label_texts(switcher), ElementsAre("Home", "Lernen", "Ask"));
  EXPECT_THAT(label_texts(home()), Contains("Soforthilfe"));
  EXPECT_THAT(button_labels(home()), Contains("Replay the tour"));
  EXPECT_EQ(main.window->get_title(), "MOS Help");

  content::Step step;
  step.id = "s";
  const std::vector<content::Keybind> binds;
  const auto plan =
      tour::plan_overlay(tour::RenderRequest{.step = step, .index = 1, .count = 5, .binds = binds},
                         std::nullopt, tour::MonitorSize{1920, 1080});
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->callout.counter, "Step 2 of 5");
}

// The real program, started as a user would: its --help and its window speak German.
class TranslatedProgram : public testing::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    env_["LANG"] = "en_US.UTF-8";
    env_["LC_ALL"] = "";
    env_["LANGUAGE"] = "de";
    env_["MARLGUIDE_LOCALE_DIR"] = (testing::build_root() / "po").string();
  }
};

TEST_F(TranslatedProgram, HelpAndWindowTitleAreGerman) {
  testing::Process& help = run({"--help"});
  ASSERT_EQ(help.wait_exit(), 0);
  const std::string text = help.stdout_text();
  EXPECT_TRUE(text.starts_with("Aufruf: marlguide [OPTION …]\n")) << text;
  EXPECT_THAT(text,
              ::testing::HasSubstr("\n  --help               diese Hilfe ausgeben und beenden\n"));
  EXPECT_THAT(text, ::testing::HasSubstr(
                        "\n  --screenshot VIEW    ein Bild einer Ansicht speichern und beenden "
                        "(home, learn, ask, troubleshoot-wizard)\n"));

  start({});
  ASSERT_TRUE(wait_for_windows(1));
  EXPECT_EQ(app_windows().at(0).title, "MOS-Hilfe");

  // Without a catalogue for the language, the same program speaks English.
  stop_processes();
  ASSERT_TRUE(testing::wait_until([this] { return app_windows().empty(); }));
  env_["LANGUAGE"] = "fr";
  EXPECT_TRUE(run({"--help"}).stdout_text().starts_with("Usage: marlguide [OPTION...]\n"));
}

}  // namespace
}  // namespace marlguide::ui
