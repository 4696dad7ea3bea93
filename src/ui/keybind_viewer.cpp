#include "ui/keybind_viewer.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/expander.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <sigc++/adaptors/track_obj.h>

#include <algorithm>
#include <format>

#include "content/text.hpp"
#include "services/binding_calls.hpp"
#include "services/exec.hpp"
#include "ui/accessible.hpp"
#include "ui/keybind_merge.hpp"
#include "ui/list_rows.hpp"
#include "ui/object_ref.hpp"
#include "util/i18n.hpp"

namespace marlguide::ui {
namespace {

constexpr const char* kTemporaryNote =
    // TRANSLATORS: "hyprland.lua" is the name of the compositor's configuration file.
    N_("Temporary — resets on reload/login.\nEdit hyprland.lua for a permanent change.");

Gtk::MenuButton* rebind_button(const std::string& dispatcher,
                               std::shared_ptr<const std::vector<content::Keybind>> all) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
  box->set_margin(10);

  auto* note = Gtk::make_managed<Gtk::Label>(_(kTemporaryNote));
  note->add_css_class("dim-label");
  note->set_wrap(true);
  box->append(*note);

  auto* entry = Gtk::make_managed<Gtk::Entry>();
  // TRANSLATORS: an example of what to type; the key names stay in English.
  entry->set_placeholder_text(_("e.g. super + shift + u"));
  set_accessible_label(*entry, _("New key combination"));
  box->append(*entry);

  // What the typed combination already does, and why an apply failed.
  auto* conflict = Gtk::make_managed<Gtk::Label>();
  conflict->add_css_class("dim-label");
  conflict->set_wrap(true);
  conflict->set_xalign(0);
  conflict->set_visible(false);
  box->append(*conflict);
  auto* failure = Gtk::make_managed<Gtk::Label>();
  failure->set_wrap(true);
  failure->set_xalign(0);
  failure->set_visible(false);
  box->append(*failure);

  auto* apply = Gtk::make_managed<Gtk::Button>(_("Apply temporarily"));
  apply->add_css_class("suggested-action");
  box->append(*apply);

  auto* popover = Gtk::make_managed<Gtk::Popover>();
  popover->set_child(*box);

  entry->signal_changed().connect([editable = WeakRef<GtkEditable>(GTK_EDITABLE(entry->gobj())),
                                   note = WeakRef<GtkWidget>(GTK_WIDGET(conflict->gobj())),
                                   failed = WeakRef<GtkWidget>(GTK_WIDGET(failure->gobj())), all] {
    auto e = editable.get();
    auto c = note.get();
    if (!e || !c) return;
    const auto text = all ? binding_conflict(gtk_editable_get_text(e.get()), *all) : std::nullopt;
    gtk_label_set_text(GTK_LABEL(c.get()), text ? text->c_str() : "");
    gtk_widget_set_visible(c.get(), text.has_value());
    if (auto f = failed.get()) gtk_widget_set_visible(f.get(), FALSE);
  });

  // The entry is a sibling of the button and goes away with it; the popover may be gone
  // first (its menu button destroyed while a click is being handled), hence the weak
  // references. Hyprland answers later, from the main loop.
  auto applying = [dispatcher, editable = hold(entry->gobj()),
                   failed = WeakRef<GtkWidget>(GTK_WIDGET(failure->gobj())),
                   open = WeakRef<GtkPopover>(popover->gobj())] {
    const auto binding =
        temporary_binding(gtk_editable_get_text(GTK_EDITABLE(editable.get())), dispatcher);
    if (!binding) return;
    services::replace_binding(
        binding->combo, binding->command, kTemporaryBindingDescription, [failed, open](bool ok) {
          if (ok) {
            if (auto p = open.get()) gtk_popover_popdown(p.get());
            return;
          }
          if (auto f = failed.get()) {
            gtk_label_set_text(GTK_LABEL(f.get()),
                               _("Hyprland refused the key — see the terminal for details."));
            gtk_widget_set_visible(f.get(), TRUE);
          }
        });
  };
  apply->signal_clicked().connect(applying);
  // Enter in the entry applies, as the button does.
  entry->signal_activate().connect(applying);

  auto* button = Gtk::make_managed<Gtk::MenuButton>();
  button->set_icon_name("document-edit-symbolic");
  // TRANSLATORS: the button that binds the action to another key until the next reload.
  button->set_tooltip_text(_("Temporary rebind"));
  set_accessible_label(*button, _("Temporary rebind"));
  button->set_popover(*popover);
  return button;
}

}  // namespace

std::optional<TemporaryBinding> temporary_binding(std::string_view entry_text,
                                                  std::string_view dispatcher) {
  constexpr std::string_view kExec = "exec,";
  if (!dispatcher.starts_with(kExec) || dispatcher.size() == kExec.size()) return std::nullopt;
  auto combo = services::parse_combo(entry_text);
  if (!combo) return std::nullopt;
  return TemporaryBinding{std::move(*combo), std::string(dispatcher.substr(kExec.size()))};
}

std::optional<std::string> binding_conflict(std::string_view entry_text,
                                            const std::vector<content::Keybind>& all) {
  if (!services::parse_combo(entry_text)) return std::nullopt;
  const auto wanted = combo_identity(entry_text);
  for (const auto& bind : all)
    if (!bind.temporary && combo_identity(bind.combo) == wanted)
      // TRANSLATORS: shown while typing a new key combination: the combination, then what
      // it already does ("super + q is already: Close the window").
      return format_translated(N_("{} is already: {}"), bind.combo, bind.description);
  return std::nullopt;
}

namespace {

Gtk::Label* chip_label(const std::string& combo) {
  auto* chip = Gtk::make_managed<Gtk::Label>(combo);
  chip->add_css_class("keybind-chip");
  chip->set_width_chars(20);
  chip->set_xalign(0);
  return chip;
}

Gtk::Label* description_label(const std::string& text) {
  auto* description = wrapped_label(text);
  description->set_hexpand(true);
  return description;
}

Gtk::Label* note_label(const std::string& text, const char* css_class) {
  auto* note = wrapped_label(text);
  note->add_css_class(css_class);
  return note;
}

// What the compositor's list says of the binding, under its description.
Gtk::Widget* described(const content::Keybind& keybind) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
  box->set_hexpand(true);
  box->append(*description_label(shown_description(keybind)));
  if (keybind.live == content::Keybind::Live::Inactive)
    box->append(*note_label(_("Not active in Hyprland right now"), "dim-label"));
  if (!keybind.bound.empty()) {
    box->append(*note_label(content::bound_note(keybind.bound.size()), "keybind-bound-twice"));
    for (const auto& each : keybind.bound)
      box->append(*note_label(std::format("\u2022 {}", each), "dim-label"));
  }
  return box;
}

// A section heading inside the list: not a binding, so it cannot be activated or selected.
Gtk::ListBoxRow* heading_row(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->add_css_class("section-header");
  label->set_xalign(0);
  set_row_margins(*label);
  auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
  row->set_child(*label);
  row->set_activatable(false);
  row->set_selectable(false);
  row->add_css_class("keybind-heading");
  return row;
}

// A run of bindings as one row that opens on a click to show each of them.
Gtk::ListBoxRow* range_row(const KeybindRow& range, const std::vector<content::Keybind>& binds,
                           const std::shared_ptr<const std::vector<content::Keybind>>& all) {
  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
  top->append(*chip_label(range.combo));
  top->append(*description_label(range.description));
  auto* members = Gtk::make_managed<Gtk::ListBox>();
  members->set_selection_mode(Gtk::SelectionMode::NONE);
  for (std::size_t i = range.first; i < range.first + range.count; ++i)
    members->append(*keybind_row(binds[i], all));
  auto* expander = Gtk::make_managed<Gtk::Expander>();
  expander->set_label_widget(*top);
  expander->set_child(*members);
  set_row_margins(*expander);
  auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
  row->set_selectable(false);
  row->set_activatable(false);
  row->add_css_class("keybind-range");
  row->set_child(*expander);
  return row;
}

// The heading a binding is listed under; none for the export's own.
std::optional<std::string> heading_of(const content::Keybind& keybind) {
  // TRANSLATORS: the heading over bindings that this program made for a while.
  if (keybind.temporary) return _("Temporary bindings");
  if (!keybind.submap.empty()) return keybind.submap;
  // TRANSLATORS: the heading over the compositor's bindings that the export does not list.
  if (keybind.live == content::Keybind::Live::Only) return _("Other bindings");
  return std::nullopt;
}

// Fills `section` (after its title) with the list, or with the note that there is none.
void fill_section(Gtk::Box& section,
                  const std::shared_ptr<const std::vector<content::Keybind>>& all) {
  while (auto* child = section.get_last_child()) {
    if (child == section.get_first_child()) break;
    section.remove(*child);
  }
  if (all->empty()) {
    auto* none =
        Gtk::make_managed<Gtk::Label>(_("No binds.json found at ~/.config/hypr/binds.json"));
    none->add_css_class("dim-label");
    section.append(*none);
    return;
  }

  auto* list = Gtk::make_managed<Gtk::ListBox>();
  list->set_selection_mode(Gtk::SelectionMode::NONE);
  list->add_css_class("boxed-list");
  std::optional<std::string> heading;
  for (const auto& row : keybind_rows(*all)) {
    const auto& first = (*all)[row.first];
    if (auto now = heading_of(first); now && now != heading) list->append(*heading_row(*now));
    heading = heading_of(first);
    list->append(row.count > 1 ? *range_row(row, *all, all) : *keybind_row(first, all));
  }

  auto* scrolled = Gtk::make_managed<Gtk::ScrolledWindow>();
  scrolled->set_min_content_height(320);
  scrolled->set_vexpand(true);
  scrolled->set_child(*list);
  section.append(*scrolled);
}

Gtk::Box* section_frame() {
  auto* section = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
  auto* title = Gtk::make_managed<Gtk::Label>(_("Keybinds"));
  title->add_css_class("page-title");
  title->set_xalign(0);
  section->append(*title);
  return section;
}

}  // namespace

std::string shown_description(const content::Keybind& keybind) {
  if (keybind.temporary && (keybind.description == kTemporaryBindingDescription ||
                            keybind.description == kTourBindingDescription))
    return translate(keybind.description);
  return keybind.description;
}

Gtk::ListBoxRow* keybind_row(const content::Keybind& keybind,
                             std::shared_ptr<const std::vector<content::Keybind>> all) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
  set_row_margins(*box);
  box->append(*chip_label(shown_combo(keybind.combo)));

  // Without the compositor's list a row is as it always was: the export's description alone.
  if (keybind.live == content::Keybind::Live::Unknown)
    box->append(*description_label(keybind.description));
  else
    box->append(*described(keybind));
  if (keybind.live == content::Keybind::Live::Active) {
    auto* active = Gtk::make_managed<Gtk::Image>();
    active->set_from_icon_name("object-select-symbolic");
    // TRANSLATORS: the mark of a binding that the compositor has right now.
    active->set_tooltip_text(_("Active in Hyprland"));
    set_accessible_label(*active, _("Active in Hyprland"));
    active->add_css_class("keybind-active");
    box->append(*active);
  }

  if (keybind.demo_cmd) {
    // TRANSLATORS: the button that runs what a key binding does, to see it.
    auto* try_it = Gtk::make_managed<Gtk::Button>(_("Try it"));
    try_it->signal_clicked().connect(
        [command = *keybind.demo_cmd] { services::launch_detached(command); });
    box->append(*try_it);
  }
  if (keybind.dispatcher) box->append(*rebind_button(*keybind.dispatcher, std::move(all)));

  auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
  row->set_selectable(false);
  if (keybind.temporary) row->add_css_class("keybind-temporary");
  if (keybind.live == content::Keybind::Live::Inactive) row->add_css_class("keybind-inactive");
  row->set_child(*box);
  return row;
}

Gtk::Widget* keybinds_section(const std::vector<content::Keybind>& keybinds) {
  auto* section = section_frame();
  fill_section(*section, std::make_shared<const std::vector<content::Keybind>>(keybinds));
  return section;
}

Gtk::Widget* keybinds_section(KeybindStore& store) {
  auto* section = section_frame();
  fill_section(*section, store.current());
  store.signal_changed().connect(
      sigc::track_obj([section, &store] { fill_section(*section, store.current()); }, *section));
  return section;
}

}  // namespace marlguide::ui
