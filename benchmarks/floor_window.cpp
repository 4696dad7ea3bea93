// The floor of the start-up benchmark: the least a single-instance gtkmm application does to
// put a window of the help centre's size on screen, and to forward a later command line to
// its first instance.
//
// With --widgets the window also shows a label, a symbolic icon and an entry: the least a page
// of text can show. It is a reference row, not the floor: on a software rasteriser each kind
// of thing drawn costs the renderer a shader program in the first frame, and this row shows
// what the three kinds the help centre's first page needs cost without any of its work.

#include <gtkmm/application.h>
#include <gtkmm/applicationwindow.h>
#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <cstring>
#include <memory>

int main(int argc, char** argv) {
  const bool widgets = argc > 1 && std::strcmp(argv[1], "--widgets") == 0;
  auto app = Gtk::Application::create("com.marlworks.marlguide.BenchFloor",
                                      Gio::Application::Flags::HANDLES_COMMAND_LINE);
  std::unique_ptr<Gtk::ApplicationWindow> window;
  app->signal_command_line().connect(
      [&](const Glib::RefPtr<Gio::ApplicationCommandLine>&) {
        if (!window) {
          window = std::make_unique<Gtk::ApplicationWindow>(app);
          window->set_title("MOS Help");
          window->set_default_size(880, 600);
          if (widgets) {
            auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
            box->append(*Gtk::make_managed<Gtk::Label>("Welcome to MOS"));
            auto* icon = Gtk::make_managed<Gtk::Image>();
            icon->set_from_icon_name("window-close-symbolic");
            box->append(*icon);
            box->append(*Gtk::make_managed<Gtk::Entry>());
            window->set_child(*box);
          }
          window->present();
        }
        return 0;
      },
      false);
  // The option is this program's own, so GApplication does not see it.
  return app->run(widgets ? 1 : argc, argv);
}
