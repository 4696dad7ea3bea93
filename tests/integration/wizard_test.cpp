// The troubleshooting wizard on the compositor: its window, its pages built from symptom files
// in a private content root, navigation by real clicks, and fixes observed through the files
// their commands write.

#include "ui/troubleshoot_wizard.hpp"

#include <giomm/subprocess.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/headerbar.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <memory>
#include <string>
#include <vector>

#include "gtk_app.hpp"
#include "views.hpp"

namespace marlguide::ui {
namespace {

namespace fs = std::filesystem;
using testing::as;
using testing::button;
using testing::children;
using testing::click;
using ::testing::ElementsAre;
using testing::loop_until;
using testing::texts;

// Status text the wizard shows as soon as Run fix is clicked, before the command has finished.
constexpr const char* kRunning = "Running…";
// Status text the run ends with when its command exits non-zero; the failing test's command exits
// with 3.
constexpr const char* kFailed = "Something went wrong — see the terminal for details.";

// Each test gets a private sandbox content root and a plain main window, tied to the shared test
// application, to act as the wizard's parent. wizard_ points at the window open() built last.
class WizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main_ = std::make_unique<Gtk::Window>();
    main_->set_application(testing::test_application());
  }
  // Destroys the wizard, if a test has not already done so and set wizard_ to null, before its
  // parent, then drains the main loop so pending work of both windows ends before the next test.
  void TearDown() override {
    if (wizard_) wizard_->destroy();
    main_->destroy();
    testing::drain_main_loop();
  }

  // Writes <id>.toml under troubleshooting/_symptoms of the system root, or of the user root when
  // user is true; symptom("display", kDisplayTree, true) gives
  // user_content()/troubleshooting/_symptoms/display.toml. Writing the same id again replaces the
  // file.
  void symptom(const std::string& id, const std::string& text, bool user = false) {
    const fs::path root = user ? sandbox_.user_content() : sandbox_.system_content();
    sandbox_.write(root / "troubleshooting/_symptoms" / (id + ".toml"), text);
  }

  // Builds the wizard without presenting it and overwrites wizard_, so a test that opens a second
  // one must destroy the first itself.
  Gtk::Window& open() {
    wizard_ = build_wizard_window(*main_);
    return *wizard_;
  }
  // The wizard's child is the single box every page is rebuilt into; shown() reads it as texts,
  // with button labels in brackets.
  Gtk::Box& page() { return as<Gtk::Box>(wizard_->get_child()); }
  std::vector<std::string> shown() { return texts(page()); }

  testing::Sandbox sandbox_;
  std::unique_ptr<Gtk::Window> main_;
  // Not owned: TearDown or the test destroys the window it points at.
  Gtk::Window* wizard_ = nullptr;
};

// A tree whose start node has an option into another (unlisted) symptom, a dead end, a node
// with a fix, and a node with nothing.
std::string no_sound_tree(const fs::path& fix_log) {
  // The fix log path is spliced into the shell command inside single quotes, so each run appends
  // one "ran" line. Of the start options, one jumps into another file with "symptom:node", one
  // names a node that does not exist, one stays in this tree; "end" has no options.
  return R"(
[[node]]
id = "start"
prompt = "Is the sound muted?"
options = [
  { label = "Check the cable", goto = "display:start" },
  { label = "Somewhere that does not exist", goto = "nowhere" },
  { label = "Still silent", goto = "restart" },
]

[[node]]
id = "restart"
prompt = "Restart the sound service."
options = [{ label = "Done that", goto = "end" }]
[node.fix]
description = "Restarts the sound service."
command = "echo ran >> ')" +
         fix_log.string() + R"('"
requires_confirm = true

[[node]]
id = "end"
prompt = "Nothing more to try here."
)";
}

// Its one option leads back into the no-sound tree by "no-sound:end"; other tests reuse it as any
// tree that has a start node.
constexpr const char* kDisplayTree = R"(
[[node]]
id = "start"
prompt = "Is the cable plugged in?"
options = [{ label = "Back to sound", goto = "no-sound:end" }]
)";

TEST_F(WizardTest, WindowIsAModalDialogOverTheMainWindow) {
  auto& wizard = open();
  EXPECT_EQ(wizard.get_transient_for(), main_.get());
  EXPECT_TRUE(wizard.get_modal());
  EXPECT_EQ(wizard.get_title(), "Something's wrong?");
  int w = 0, h = 0;
  wizard.get_default_size(w, h);
  EXPECT_EQ(w, 480);
  EXPECT_EQ(h, 360);
  EXPECT_TRUE(wizard.has_css_class("wizard-dialog"));
  EXPECT_TRUE(as<Gtk::HeaderBar>(wizard.get_titlebar()).get_show_title_buttons());
  EXPECT_EQ(page().get_orientation(), Gtk::Orientation::VERTICAL);
  EXPECT_EQ(page().get_spacing(), 12);
  EXPECT_TRUE(page().has_css_class("view-content"));
  // build_wizard_window only builds; open_wizard is what presents.
  EXPECT_FALSE(wizard.get_visible()) << "built, not presented";
}

// Beyond the known symptoms, a file that gives a title is offered, after them and by file
// name, and its questions are asked; a file without one is reached only through gotos.
TEST_F(WizardTest, FirstPageAlsoOffersEveryQuestionnaireThatGivesATitle) {
  // wifi-wont-connect gives no title but is a known symptom, so it is listed under its own name
  // before the titled files, which follow sorted by file name: bluetooth before printer. display
  // has neither and is left out.
  symptom("wifi-wont-connect", kDisplayTree);
  symptom("printer", "title = \"The printer prints nothing\"\n" + std::string(kDisplayTree));
  symptom("bluetooth",
          "title = \"A Bluetooth device won't connect\"\n"
          "[[node]]\nid = \"start\"\nprompt = \"Is Bluetooth switched on?\"\n");
  symptom("display", kDisplayTree);
  open();
  EXPECT_EQ(shown(), (std::vector<std::string>{"What's wrong?", "[Wi-Fi won't connect]",
                                               "[A Bluetooth device won't connect]",
                                               "[The printer prints nothing]"}));
  click(button(page(), "A Bluetooth device won't connect"));
  EXPECT_EQ(shown().at(0), "Is Bluetooth switched on?");
}

// The last case shows that a tree alone is not enough: display is not a known symptom, so with
// only it the page shows the empty message. The second case shows the listing order does not
// follow the order the files were written in.
TEST_F(WizardTest, FirstPageOffersTheKnownSymptomsThatHaveATree) {
  const struct {
    std::vector<std::string> files;
    std::vector<std::string> page;
  } cases[] = {
      {{"no-sound"}, {"What's wrong?", "[No sound]"}},
      {{"display", "wifi-wont-connect", "no-sound"},
       {"What's wrong?", "[No sound]", "[Wi-Fi won't connect]"}},
      {{}, {"What's wrong?", "No troubleshooting guides installed."}},
      {{"display"}, {"What's wrong?", "No troubleshooting guides installed."}},
  };
  for (const auto& c : cases) {
    // Clears the system root so each case sees only its own files.
    fs::remove_all(sandbox_.system_content());
    for (const auto& id : c.files) symptom(id, kDisplayTree);
    auto& wizard = open();
    EXPECT_EQ(shown(), c.page);
    const auto parts = children(page());
    EXPECT_TRUE(parts.at(0)->has_css_class("page-title"));
    EXPECT_EQ(as<Gtk::Label>(parts.at(0)).get_xalign(), 0.0f);
    if (c.files.empty()) {
      EXPECT_TRUE(parts.at(1)->has_css_class("dim-label"));
    }
    for (auto* part : parts) {
      if (auto* b = dynamic_cast<Gtk::Button*>(part)) {
        EXPECT_EQ(b->get_halign(), Gtk::Align::START);
      }
    }
    wizard.destroy();
    // Cleared so TearDown does not destroy the same window again.
    wizard_ = nullptr;
  }
}

TEST_F(WizardTest, AnswersLeadForwardAcrossSymptomsAndBackToTheStart) {
  symptom("no-sound", no_sound_tree(sandbox_.dir() / "fix.log"));
  symptom("display", kDisplayTree);
  open();

  // Every page after the first ends with Start over.
  click(button(page(), "No sound"));
  EXPECT_THAT(shown(),
              ElementsAre("Is the sound muted?", "[Check the cable]",
                          "[Somewhere that does not exist]", "[Still silent]", "[Start over]"));
  EXPECT_TRUE(as<Gtk::Label>(children(page()).at(0)).get_wrap());

  // Into a symptom the first page does not list, and back by "symptom:node".
  click(button(page(), "Check the cable"));
  EXPECT_THAT(shown(), ElementsAre("Is the cable plugged in?", "[Back to sound]", "[Start over]"));
  click(button(page(), "Back to sound"));
  EXPECT_THAT(shown(), ElementsAre("Nothing more to try here.", "[Start over]"));

  click(button(page(), "Start over"));
  EXPECT_THAT(shown(), ElementsAre("What's wrong?", "[No sound]"));

  // A target that does not exist shows the first page.
  click(button(page(), "No sound"));
  // An unknown goto target sends the user back to the first page, not to an error page.
  click(button(page(), "Somewhere that does not exist"));
  EXPECT_THAT(shown(), ElementsAre("What's wrong?", "[No sound]"));
}

TEST_F(WizardTest, EachPageStartsWithTheFocusOnItsFirstChoiceAndEscapeCloses) {
  symptom("no-sound", no_sound_tree(sandbox_.dir() / "fix.log"));
  main_->present();
  ASSERT_TRUE(loop_until([&] { return main_->get_mapped(); }));
  auto& window = open();
  window.present();
  ASSERT_TRUE(loop_until([&] { return window.get_mapped(); }));
  // The focus can rest on a widget inside the button rather than on the button, so its parent is
  // checked as well.
  const auto focused_label = [&]() -> std::string {
    auto* focus = window.get_focus();
    auto* b = dynamic_cast<Gtk::Button*>(focus);
    if (!b && focus) b = dynamic_cast<Gtk::Button*>(focus->get_parent());
    return b ? std::string(b->get_label()) : std::string("(no button)");
  };
  EXPECT_EQ(focused_label(), "No sound");
  click(button(page(), "No sound"));
  EXPECT_EQ(focused_label(), "Check the cable") << "the focus moved with the page";
  click(button(page(), "Still silent"));
  EXPECT_EQ(focused_label(), "Done that");

  // Escape, pressed on the real keyboard, closes the dialog.
  WeakRef<GtkWindow> alive(window.gobj());
  // True once the weak reference no longer yields the dialog's GtkWindow.
  const auto gone = [&] { return !alive.get(); };
  // A fresh virtual keyboard may lose its first key: pressed again until the dialog is gone.
  EXPECT_TRUE(loop_until(
      [&] {
        // Each try types Escape through wtype after a 300 ms pause, waits for wtype to exit, then
        // gives the dialog 700 ms to go; the outer loop retries for up to 15 s.
        auto typing = Gio::Subprocess::create({"wtype", "-s", "300", "-k", "Escape"});
        bool typed = false;
        typing->wait_async([&](Glib::RefPtr<Gio::AsyncResult>&) { typed = true; });
        loop_until([&] { return typed; });
        return loop_until(gone, std::chrono::milliseconds(700));
      },
      std::chrono::seconds(15)));
  EXPECT_TRUE(loop_until(gone));
  // Only when the dialog is really gone is wizard_ cleared; otherwise TearDown still destroys it.
  if (gone()) wizard_ = nullptr;
}

TEST_F(WizardTest, SymptomWithoutAStartNodeLeadsBackToTheFirstPage) {
  // The tree is entered only at the node with id "start", so a file without one leads straight
  // back.
  symptom("no-sound", "[[node]]\nid = \"begin\"\nprompt = \"Never shown\"\n");
  open();
  click(button(page(), "No sound"));
  EXPECT_THAT(shown(), ElementsAre("What's wrong?", "[No sound]"));
}

// The tree sets requires_confirm, yet each click runs the command at once; the log gains one line
// per click, "ran\n" then "ran\nran\n".
TEST_F(WizardTest, RunFixRunsTheCommandEveryClickWithoutAsking) {
  const fs::path log = sandbox_.dir() / "fix.log";
  symptom("no-sound", no_sound_tree(log));
  open();
  click(button(page(), "No sound"));
  click(button(page(), "Still silent"));
  EXPECT_THAT(shown(), ElementsAre("Restart the sound service.", "[Done that]",
                                   "Restarts the sound service.", "[Run fix]", "", "[Start over]"));
  const auto parts = children(page());
  // Children in order: prompt, Done that, fix description, Run fix, status label (empty until a
  // run), Start over.
  auto& run = as<Gtk::Button>(parts.at(3));
  auto& status = as<Gtk::Label>(parts.at(4));
  EXPECT_TRUE(run.has_css_class("suggested-action"));
  EXPECT_TRUE(status.has_css_class("dim-label"));
  EXPECT_FALSE(as<Gtk::Label>(parts.at(2)).get_wrap());

  for (int clicks = 1; clicks <= 2; ++clicks) {
    click(run);
    EXPECT_EQ(status.get_text(), kRunning);
    EXPECT_TRUE(loop_until([&] { return status.get_text() == "Done."; }));
    EXPECT_EQ(testing::Sandbox::read(log), clicks == 1 ? "ran\n" : "ran\nran\n");
  }
}

// The command polls for the file go and exits 3 only once it exists, so the run is still going
// when the page is left.
TEST_F(WizardTest, FailingFixSaysSoAndFinishesAfterItsPageIsGone) {
  const fs::path go = sandbox_.dir() / "go";
  symptom("no-sound", R"(
[[node]]
id = "start"
prompt = "Try this."
[node.fix]
description = "Fails when told to."
command = "while [ ! -e ')" +
                          go.string() + R"(' ]; do sleep 0.02; done; exit 3"
)");
  open();
  click(button(page(), "No sound"));
  auto& status = as<Gtk::Label>(children(page()).at(3));
  click(button(page(), "Run fix"));
  // Leaving the page drops the label from the window; the run still reports into it.
  const auto label = hold(status.gobj());
  click(button(page(), "Start over"));
  // Creates, in the sandbox folder, the file the command polls for, letting it exit with 3.
  sandbox_.write("go", "");
  EXPECT_TRUE(loop_until([&] { return gtk_label_get_text(label.get()) == std::string(kFailed); }));
}

// The first wizard keeps the tree it read when built, although the file has since changed; only a
// newly built wizard sees the second version and the added symptom.
TEST_F(WizardTest, TreesAreReadWhenTheWizardIsBuilt) {
  symptom("no-sound", "[[node]]\nid = \"start\"\nprompt = \"First version\"\n");
  auto& first = open();
  symptom("no-sound", "[[node]]\nid = \"start\"\nprompt = \"Second version\"\n");
  symptom("wifi-wont-connect", kDisplayTree);
  click(button(page(), "No sound"));
  EXPECT_THAT(shown(), ElementsAre("First version", "[Start over]"));
  first.destroy();

  open();
  EXPECT_THAT(shown(), ElementsAre("What's wrong?", "[No sound]", "[Wi-Fi won't connect]"));
  click(button(page(), "No sound"));
  EXPECT_THAT(shown(), ElementsAre("Second version", "[Start over]"));
}

// A user file with the same id replaces the system one entirely, not node by node.
TEST_F(WizardTest, UserTreeReplacesTheSystemTree) {
  symptom("no-sound", "[[node]]\nid = \"start\"\nprompt = \"System\"\n");
  symptom("no-sound", "[[node]]\nid = \"start\"\nprompt = \"User\"\n", /*user=*/true);
  open();
  click(button(page(), "No sound"));
  EXPECT_THAT(shown(), ElementsAre("User", "[Start over]"));
}

TEST_F(WizardTest, OpenedWizardIsShownAndClosingItFreesEverything) {
  symptom("no-sound", no_sound_tree(sandbox_.dir() / "fix.log"));
  main_->present();
  // open_wizard both builds and presents; the dialog is found among the toplevels by its transient
  // parent.
  open_wizard(*main_);
  Gtk::Window* shown_wizard = nullptr;
  for (auto* w : Gtk::Window::list_toplevels())
    if (w->get_transient_for() == main_.get()) shown_wizard = w;
  ASSERT_NE(shown_wizard, nullptr);
  EXPECT_TRUE(shown_wizard->get_visible());
  EXPECT_TRUE(shown_wizard->get_modal());

  click(button(*shown_wizard->get_child(), "No sound"));
  // Weak references let the test see whether the page and the window are finalized once the dialog
  // is closed and the loop drained.
  const WeakRef<GtkWidget> content(shown_wizard->get_child()->gobj());
  const WeakRef<GtkWindow> window(shown_wizard->gobj());
  shown_wizard->close();
  testing::drain_main_loop();
  EXPECT_FALSE(window.get()) << "closed windows are destroyed";
  // The buttons' handlers share the wizard's state; none of it may keep the page alive.
  EXPECT_FALSE(content.get());
}

}  // namespace
}  // namespace marlguide::ui
