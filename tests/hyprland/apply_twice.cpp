// Drives the key binding list's temporary rebind on the Hyprland this runs in: shows a row
// whose binding runs COMMAND, and applies KEYS through its popover twice, waiting each time for
// Hyprland's answer. Prints one line per apply ("applied" or "refused") and exits 0 when both
// were applied. tests/hyprland/cases then reads `hyprctl -j binds` and presses the keys.
//
// Usage: apply-twice KEYS COMMAND

#include <glibmm/spawn.h>
#include <gtk/gtk.h>
#include <gtkmm/application.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>
#include <gtkmm/window.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "content/keybinds.hpp"
#include "driver.hpp"
#include "ui/keybind_viewer.hpp"

namespace {

using namespace std::chrono_literals;

std::vector<Gtk::Widget*> children(Gtk::Widget& w) {
  std::vector<Gtk::Widget*> out;
  for (auto* c = w.get_first_child(); c; c = c->get_next_sibling()) out.push_back(c);
  return out;
}

bool loop_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
  return marlguide::hyprland_driver::loop_until(done, limit);
}

// Whether Hyprland lists a window of this title (a popover needs its parent placed first).
bool hyprland_shows(const std::string& title) {
  std::string out;
  try {
    Glib::spawn_command_line_sync("hyprctl -j clients", &out);
  } catch (const Glib::Error&) {
    return false;
  }
  return out.find("\"" + title + "\"") != std::string::npos;
}

int drive(const std::string& keys, const std::string& command) {
  const std::string title = "apply twice";
  Gtk::Window window;
  window.set_title(title);
  window.set_default_size(700, 300);
  const marlguide::content::Keybind bind{"super + b", "Leave a mark", "apps", std::nullopt,
                                         "exec," + command};
  auto* list = Gtk::make_managed<Gtk::ListBox>();
  Gtk::ListBoxRow* row = marlguide::ui::keybind_row(bind, {});
  list->append(*row);
  window.set_child(*list);
  window.present();
  if (!loop_until([&] { return row->get_mapped() && hyprland_shows(title); })) {
    std::puts("the window never appeared");
    return 1;
  }
  auto* edit = dynamic_cast<Gtk::MenuButton*>(children(*row->get_child()).back());
  if (!edit) {
    std::puts("the row has no rebind button");
    return 1;
  }
  int applied = 0;
  for (int round = 0; round < 2; ++round) {
    edit->popup();
    Gtk::Popover& popover = *edit->get_popover();
    if (!loop_until([&] { return popover.get_mapped(); })) {
      std::puts("the popover did not open");
      return 1;
    }
    // The emulated machine is slow to draw a new surface; while it does, Hyprland answers late.
    loop_until([] { return false; }, 2s);
    const auto inside = children(*popover.get_child());
    auto* entry = dynamic_cast<Gtk::Entry*>(inside.at(1));
    auto* failure = dynamic_cast<Gtk::Label*>(inside.at(3));
    auto* apply = dynamic_cast<Gtk::Button*>(inside.at(4));
    if (!entry || !failure || !apply) {
      std::puts("the popover is not the rebind popover");
      return 1;
    }
    entry->set_text(keys);
    g_signal_emit_by_name(apply->gobj(), "clicked");
    // Applied: the popover closes; refused: it stays open and says so.
    if (!loop_until([&] { return !popover.get_visible() || failure->get_visible(); })) {
      std::puts("no answer from Hyprland");
      return 1;
    }
    const bool ok = !popover.get_visible();
    std::puts(ok ? "applied" : "refused");
    std::fflush(stdout);
    applied += ok ? 1 : 0;
    if (!ok) popover.popdown();
  }
  window.destroy();
  return applied == 2 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: apply-twice KEYS COMMAND\n", stderr);
    return 2;
  }
  const std::string keys = argv[1];
  const std::string command = argv[2];
  auto app = Gtk::Application::create("com.marlworks.marlguide.ApplyTwice",
                                      Gio::Application::Flags::NON_UNIQUE);
  int status = 1;
  app->signal_activate().connect([&] {
    app->hold();
    status = drive(keys, command);
    app->release();
    app->quit();
  });
  app->run(1, argv);
  return status;
}
