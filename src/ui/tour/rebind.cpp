/*
 * Builds the text of a tour step's temporary key binding and reads a recorded one back.
 * temporary_rebind accepts only an exec binding with a command, a safe event name and a
 * combination that parses, and it records the original as the key part plus the dispatcher.
 * saved_binding undoes that record by stripping the key part and ",exec,".
 */
#include "ui/tour/rebind.hpp"

#include <algorithm>
#include <format>

#include "services/hyprland_json.hpp"

namespace marlguide::ui::tour {

bool safe_event_name(std::string_view name) {
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
  });
}

std::optional<TemporaryRebind> temporary_rebind(std::string_view combo,
                                                const std::optional<std::string>& dispatcher,
                                                std::string_view event) {
  constexpr std::string_view kExec = "exec,";
  // The size test rejects a bare "exec," that carries no command.
  if (!dispatcher || dispatcher->size() <= kExec.size() || !dispatcher->starts_with(kExec))
    return std::nullopt;
  if (!safe_event_name(event)) return std::nullopt;
  auto parsed = services::parse_combo(combo);
  std::string keys = services::binding_keys(combo);
  if (!parsed || keys.empty()) return std::nullopt;
  const std::string_view command = std::string_view(*dispatcher).substr(kExec.size());
  // With keys "SUPER,E", dispatcher "exec,thunar" and event "x", saved is "SUPER,E,exec,thunar"
  // and the command is "thunar ; marlguide --tour-event x".
  std::string saved = std::format("{},{}", keys, *dispatcher);
  return TemporaryRebind{std::move(*parsed), std::move(keys), std::move(saved),
                         std::format("{} ; marlguide --tour-event {}", command, event)};
}

std::optional<SavedBinding> saved_binding(std::string_view keys, std::string_view saved) {
  auto combo = services::parse_binding_keys(keys);
  if (!combo) return std::nullopt;
  const std::string prefix = std::format("{},exec,", keys);
  // The prefix is "SUPER,E,exec," for keys "SUPER,E". Given the record "SUPER,E,exec,thunar", the
  // command comes back as "thunar".
  if (!saved.starts_with(prefix) || saved.size() == prefix.size()) return std::nullopt;
  return SavedBinding{std::move(*combo), std::string(saved.substr(prefix.size()))};
}

}  // namespace marlguide::ui::tour
