// Shows the Keybinds section as the main window has it, on the Hyprland this runs in, waits
// until Hyprland's live list has been read into it, and prints the section's rows, one per
// line: a heading alone, a binding as "chip | description | ...". Exits 0 once the live list
// was read, 1 when it never was. tests/hyprland/cases compares the rows with `hyprctl -j binds`.
//
// Usage: list-keys   (the export is read from $HOME/.config/hypr/binds.json, as the program does)

#include <gtkmm/application.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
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
#include "ui/keybind_store.hpp"
#include "ui/keybind_viewer.hpp"

namespace {

using namespace std::chrono_literals;

using marlguide::hyprland_driver::loop_until;

// The texts a row shows, in order; a popover's are not on show.
void row_texts(Gtk::Widget& w, std::string& line) {
  if (dynamic_cast<Gtk::Popover*>(&w)) return;
  if (auto* label = dynamic_cast<Gtk::Label*>(&w); label && !label->get_text().empty())
    line += (line.empty() ? "" : " | ") + label->get_text();
  for (auto* c = w.get_first_child(); c; c = c->get_next_sibling()) row_texts(*c, line);
}

// The first list box under `w`, depth first.
Gtk::ListBox* first_list(Gtk::Widget& w) {
  if (auto* list = dynamic_cast<Gtk::ListBox*>(&w)) return list;
  for (auto* c = w.get_first_child(); c; c = c->get_next_sibling())
    if (auto* list = first_list(*c)) return list;
  return nullptr;
}

int show() {
  auto& store = marlguide::ui::keybind_store();
  store.set_export(marlguide::content::load_keybinds());
  Gtk::Window window;
  window.set_title("list keys");
  window.set_default_size(700, 600);
  Gtk::Widget* section = marlguide::ui::keybinds_section(store);
  window.set_child(*section);
  window.present();
  store.refresh();
  // The emulated machine is slow; Hyprland may take seconds to answer while it draws.
  const bool live = loop_until([&] { return store.live() && !store.asking(); }, 60s);
  loop_until([] { return false; }, 500ms);
  if (auto* list = first_list(*section)) {
    for (int i = 0; auto* row = list->get_row_at_index(i); ++i) {
      std::string line;
      row_texts(*row, line);
      std::puts(line.c_str());
    }
  }
  if (!live) std::puts("no live list was read");
  window.destroy();
  return live ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  auto app = Gtk::Application::create("com.marlworks.marlguide.ListKeys",
                                      Gio::Application::Flags::NON_UNIQUE);
  int status = 1;
  app->signal_activate().connect([&] {
    app->hold();
    status = show();
    app->release();
    app->quit();
  });
  app->run(argc > 0 ? 1 : 0, argv);
  return status;
}
