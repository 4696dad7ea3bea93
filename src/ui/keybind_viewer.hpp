#pragma once

#include <gtkmm/listboxrow.h>
#include <gtkmm/widget.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/keybinds.hpp"
#include "services/binding_text.hpp"
#include "ui/keybind_store.hpp"

// The user's key bindings as a list, with "Try it" and a temporary rebind for bindings that
// start a program.
namespace marlguide::ui {

// The Keybinds section of the Home page (managed): a title over one row per binding, or a
// note that there are none. Bindings the export lacks are listed under headings: "Other
// bindings", their submap's name, "Temporary bindings". A run of bindings that differ only in
// a digit is one row that opens to show each.
Gtk::Widget* keybinds_section(const std::vector<content::Keybind>& keybinds);
// The same for the store's list, rebuilt whenever that changes.
Gtk::Widget* keybinds_section(KeybindStore& store);

// The description a row shows: this program's own temporary bindings in the user's language.
std::string shown_description(const content::Keybind& keybind);

// One binding's row (managed); the search shows found bindings with it too. `all` is the
// user's whole list, against which a combination typed into the rebind popover is checked.
// When the compositor's list is known the description comes with what that list says: not
// active, or bound more than once (each binding's description below); an active binding
// gets a mark.
Gtk::ListBoxRow* keybind_row(const content::Keybind& keybind,
                             std::shared_ptr<const std::vector<content::Keybind>> all = {});

// What "Apply temporarily" binds: the combination typed in `entry_text` and the program of
// `dispatcher` ("exec,firefox"). None when the text names no single key or the dispatcher
// starts no program.
struct TemporaryBinding {
  services::KeyCombo combo;
  std::string command;

  bool operator==(const TemporaryBinding&) const = default;
};
std::optional<TemporaryBinding> temporary_binding(std::string_view entry_text,
                                                  std::string_view dispatcher);

// "super + q is already: Close the focused window" when the typed combination is one of the
// user's bindings (modifiers in any order, letters in any case); none otherwise.
std::optional<std::string> binding_conflict(std::string_view entry_text,
                                            const std::vector<content::Keybind>& all);

}  // namespace marlguide::ui
