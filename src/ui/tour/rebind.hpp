#pragma once

// The temporary key binding of a tour step: the user's own key runs its own program and then
// tells the running help centre that the step was done. Pure text building; nothing is run.

#include <optional>
#include <string>
#include <string_view>

#include "services/binding_text.hpp"

namespace marlguide::ui::tour {

// Event names travel inside a shell command line and through the compositor's configuration
// syntax. Rather than escape for each, only names that mean the same everywhere are accepted:
// one or more ASCII letters, digits, '.', '_' and '-'.
bool safe_event_name(std::string_view name);

struct TemporaryRebind {
  services::KeyCombo combo;  // the key the step takes over
  std::string keys;          // its key part as the state file records it: "SUPER,E"
  std::string saved;         // the user's binding as it was: "SUPER,E,exec,thunar"
  std::string command;       // what the key runs during the step
};

// The replacement for the binding of `combo` whose dispatcher is `dispatcher`, reporting
// `event`. None when the binding does not start a program ("exec," and a command), when the
// combination holds no single key, or when the event name is not safe.
std::optional<TemporaryRebind> temporary_rebind(std::string_view combo,
                                                const std::optional<std::string>& dispatcher,
                                                std::string_view event);

// What putting a recorded binding back means: its key and its command. The record is the
// key part ("SUPER_SHIFT,U") and the whole binding ("SUPER_SHIFT,U,exec,<command>"); none
// when the record does not describe a program started by a key.
struct SavedBinding {
  services::KeyCombo combo;
  std::string command;
};
std::optional<SavedBinding> saved_binding(std::string_view keys, std::string_view saved);

}  // namespace marlguide::ui::tour
