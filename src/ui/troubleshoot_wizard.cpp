#include "ui/troubleshoot_wizard.hpp"

#include <gtkmm/button.h>
#include <gtkmm/headerbar.h>
#include <gtkmm/label.h>
#include <gtkmm/shortcutcontroller.h>

#include <algorithm>
#include <string>

#include "services/exec.hpp"
#include "util/i18n.hpp"

namespace marlguide::ui {
namespace {

// The content box for a page change; null once the wizard is gone.
std::shared_ptr<GtkBox> clear_page(const WizardState& state) {
  auto box = state.content.get();
  if (!box) return box;
  while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(box.get())))
    gtk_box_remove(box.get(), child);
  return box;
}

void append(const std::shared_ptr<GtkBox>& box, Gtk::Widget& widget) {
  gtk_box_append(box.get(), widget.gobj());
}

Gtk::Label* label(const std::string& text) {
  auto* l = Gtk::make_managed<Gtk::Label>(text);
  l->set_xalign(0);
  return l;
}

// A new page takes the focus on its first button, so that keyboard and screen-reader users
// start at its first choice instead of losing their place.
void focus_first_button(const std::shared_ptr<GtkBox>& box) {
  for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(box.get())); child;
       child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_BUTTON(child)) {
      gtk_widget_grab_focus(child);
      return;
    }
  }
}

Gtk::Button* button(const std::string& text) {
  auto* b = Gtk::make_managed<Gtk::Button>(text);
  b->set_halign(Gtk::Align::START);
  return b;
}

}  // namespace

void show_symptom_list(const std::shared_ptr<WizardState>& state) {
  auto box = clear_page(*state);
  if (!box) return;

  auto* title = label(_("What's wrong?"));
  title->add_css_class("page-title");
  append(box, *title);

  bool any = false;
  for (const auto& offered : content::offered_symptoms(state->symptoms)) {
    auto* choice = button(offered.title);
    choice->signal_clicked().connect([state, id = offered.id] {
      // Copies: the page change below releases this handler.
      const auto keep = state;
      show_node(keep, std::string(id), "start");
    });
    append(box, *choice);
    any = true;
  }
  if (!any) {
    auto* none = label(_("No troubleshooting guides installed."));
    none->add_css_class("dim-label");
    append(box, *none);
  }
  focus_first_button(box);
}

void show_node(const std::shared_ptr<WizardState>& state, std::string_view symptom_id,
               std::string_view node_id) {
  // The callers' texts may live in the handler of a button this page change releases.
  const std::string symptom(symptom_id);
  const content::SymptomNode* node = content::find_node(state->symptoms, symptom, node_id);
  if (!node) {
    show_symptom_list(state);
    return;
  }
  auto box = clear_page(*state);
  if (!box) return;

  auto* prompt = label(node->prompt);
  prompt->set_wrap(true);
  append(box, *prompt);

  for (const auto& option : node->options) {
    auto* choice = button(option.label);
    choice->signal_clicked().connect(
        [state, target = content::resolve_goto(state->symptoms, symptom, option.go_to)] {
          const auto keep = state;
          const auto to = target;
          show_node(keep, to.symptom, to.node);
        });
    append(box, *choice);
  }

  if (node->fix) {
    append(box, *label(node->fix->description));
    // TRANSLATORS: the button that runs the fix the wizard has just described.
    auto* run = button(_("Run fix"));
    run->add_css_class("suggested-action");
    append(box, *run);
    auto* status = label("");
    status->add_css_class("dim-label");
    append(box, *status);
    run->signal_clicked().connect([command = node->fix->command, status = hold(status->gobj())] {
      services::run_with_status(command, *Glib::wrap(status.get()));
    });
  }

  // TRANSLATORS: the button that goes back to the wizard's list of problems.
  auto* again = button(_("Start over"));
  again->signal_clicked().connect([state] {
    const auto keep = state;
    show_symptom_list(keep);
  });
  append(box, *again);
  focus_first_button(box);
}

namespace {

Gtk::Window* wizard_window(Gtk::Window& main_window, std::string_view symptom) {
  // Managed: gtkmm deletes the wrapper once GTK has destroyed the closed window.
  auto* window = Gtk::make_managed<Gtk::Window>();
  window->set_transient_for(main_window);
  window->set_modal(true);
  window->set_title(_("Something's wrong?"));
  window->set_default_size(480, 360);
  window->add_css_class("wizard-dialog");

  auto* header = Gtk::make_managed<Gtk::HeaderBar>();
  header->set_show_title_buttons(true);
  window->set_titlebar(*header);

  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
  content->add_css_class("view-content");
  auto state = std::make_shared<WizardState>(
      WizardState{WeakRef<GtkBox>(content->gobj()), content::load_symptoms()});
  window->set_child(*content);
  const auto nodes = state->symptoms.find(symptom);
  if (nodes == state->symptoms.end() || nodes->second.empty()) {
    show_symptom_list(state);
  } else {
    const bool has_start = std::ranges::any_of(
        nodes->second, [](const content::SymptomNode& n) { return n.id == "start"; });
    show_node(state, symptom, has_start ? "start" : nodes->second.front().id);
  }
  // Escape closes the wizard, as it does any dialog.
  auto keys = Gtk::ShortcutController::create();
  keys->add_shortcut(Gtk::Shortcut::create(
      Gtk::KeyvalTrigger::create(GDK_KEY_Escape),
      Gtk::CallbackAction::create([window](Gtk::Widget&, const Glib::VariantBase&) {
        window->close();
        return true;
      })));
  window->add_controller(keys);
  return window;
}

}  // namespace

Gtk::Window* build_wizard_window(Gtk::Window& main_window) {
  return wizard_window(main_window, "");
}

void open_wizard(Gtk::Window& main_window) { build_wizard_window(main_window)->present(); }

void open_wizard(Gtk::Window& main_window, std::string_view symptom) {
  wizard_window(main_window, symptom)->present();
}

}  // namespace marlguide::ui
