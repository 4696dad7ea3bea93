#include "ui/keybind_viewer.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>
#include <format>

#include "content/text.hpp"
#include "services/binding_calls.hpp"
#include "services/exec.hpp"
#include "ui/accessible.hpp"
#include "ui/object_ref.hpp"
#include "util/i18n.hpp"

namespace marlguide::ui {
namespace {

constexpr const char* kTemporaryNote =
    // TRANSLATORS: "hyprland.lua" is the name of the compositor's configuration file.
    N_("Temporary — resets on reload/login.\nEdit hyprland.lua for a permanent change.");

// The combination with its modifiers as a set, for comparing what two texts bind.
std::optional<services::KeyCombo> comparable(std::string_view text) {
  auto combo = services::parse_combo(text);
  if (!combo) return std::nullopt;
  // Synonyms name one modifier.
  for (auto& mod : combo->mods) {
    if (mod == "WIN" || mod == "LOGO" || mod == "MOD4" || mod == "META") mod = "SUPER";
    if (mod == "CONTROL") mod = "CTRL";
    if (mod == "MOD1") mod = "ALT";
  }
  std::ranges::sort(combo->mods);
  const auto [first, last] = std::ranges::unique(combo->mods);
  combo->mods.erase(first, last);
  std::ranges::transform(combo->key, combo->key.begin(), [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  });
  return combo;
}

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
    services::replace_binding(binding->combo, binding->command, [failed, open](bool ok) {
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
  const auto wanted = comparable(entry_text);
  if (!wanted) return std::nullopt;
  for (const auto& bind : all)
    if (comparable(bind.combo) == wanted)
      // TRANSLATORS: shown while typing a new key combination: the combination, then what
      // it already does ("super + q is already: Close the window").
      return format_translated(N_("{} is already: {}"), bind.combo, bind.description);
  return std::nullopt;
}

Gtk::ListBoxRow* keybind_row(const content::Keybind& keybind,
                             std::shared_ptr<const std::vector<content::Keybind>> all) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
  box->set_margin_top(6);
  box->set_margin_bottom(6);
  box->set_margin_start(8);
  box->set_margin_end(8);

  auto* chip = Gtk::make_managed<Gtk::Label>(keybind.combo);
  chip->add_css_class("keybind-chip");
  chip->set_width_chars(20);
  chip->set_xalign(0);
  box->append(*chip);

  auto* description = Gtk::make_managed<Gtk::Label>(keybind.description);
  description->set_hexpand(true);
  description->set_xalign(0);
  description->set_wrap(true);
  box->append(*description);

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
  row->set_child(*box);
  return row;
}

Gtk::Widget* keybinds_section(const std::vector<content::Keybind>& keybinds) {
  auto* section = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
  auto* title = Gtk::make_managed<Gtk::Label>(_("Keybinds"));
  title->add_css_class("page-title");
  title->set_xalign(0);
  section->append(*title);

  if (keybinds.empty()) {
    auto* none =
        Gtk::make_managed<Gtk::Label>(_("No binds.json found at ~/.config/hypr/binds.json"));
    none->add_css_class("dim-label");
    section->append(*none);
    return section;
  }

  auto* list = Gtk::make_managed<Gtk::ListBox>();
  list->set_selection_mode(Gtk::SelectionMode::NONE);
  list->add_css_class("boxed-list");
  const auto all = std::make_shared<const std::vector<content::Keybind>>(keybinds);
  for (const auto& keybind : keybinds) list->append(*keybind_row(keybind, all));

  auto* scrolled = Gtk::make_managed<Gtk::ScrolledWindow>();
  scrolled->set_min_content_height(320);
  scrolled->set_vexpand(true);
  scrolled->set_child(*list);
  section->append(*scrolled);
  return section;
}

}  // namespace marlguide::ui
