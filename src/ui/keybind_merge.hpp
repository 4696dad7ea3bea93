#pragma once

// The user's key bindings as the compositor really has them: the export ("binds.json") merged
// with Hyprland's live list (`hyprctl -j binds`), and the rows the Keybinds section shows for
// them. Pure: no process is started and no widget is made here.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/keybinds.hpp"
#include "services/hyprland_json.hpp"
#include "util/i18n.hpp"

namespace marlguide::ui {

using content::shown_combo;

// The descriptions this program gives the bindings it makes for a while, so that they can be
// told from the user's own, here and in the user's own `hyprctl binds`. They go to the
// compositor as they are, in English.
inline constexpr const char* kTemporaryBindingDescription = N_("MOS Help: temporary binding");
inline constexpr const char* kTourBindingDescription =
    N_("MOS Help: temporary binding for the tour");

// Whether a live binding's description marks it as one of this program's temporary bindings.
bool temporary_description(std::string_view description);

// The combination of a live binding as the program writes combinations: modifiers from the
// mask (super, ctrl, alt, shift, caps, mod2, mod3, mod5), then the key, lower case, joined
// with " + "; a key code as "code:N", a switch's name as written.
std::string live_combo(const services::Bind& bind);

// What a combination identifies, for telling whether two texts bind the same keys: the
// modifiers as a set (their synonyms as one, in any order), the key without regard to
// letter case. Texts that do not read as a combination are compared without white space
// and case.
std::string combo_identity(std::string_view combo);

// A readable name of what a live binding does, from its dispatcher ("Run a program"; the
// dispatcher's own name when it has no readable one), translated.
std::string action_name(const services::Bind& bind);

// The export's bindings in their order, each marked `Active` or `Inactive` by the live list
// (and with `bound` filled when the live list has two or more on its combination), followed
// by the live bindings the export lacks, one per combination: first those of the default
// submap, then those of other submaps (by submap, in the live list's order), then this
// program's temporary ones. Without a live list, the export as it is.
std::vector<content::Keybind> merge_keybinds(
    const std::vector<content::Keybind>& exported,
    const std::optional<std::vector<services::Bind>>& live);

// One row of the Keybinds section: one binding, or a run of bindings that differ only in
// their last key, a digit, and in one number of their description (the workspace keys),
// shown as one row ("super + 1 … 0", "Go to workspace 1 … 10").
struct KeybindRow {
  std::size_t first = 0;  // position of the first binding in the list
  std::size_t count = 1;
  std::string combo;        // for a run; a single binding shows its own
  std::string description;  // likewise

  bool operator==(const KeybindRow&) const = default;
};
// Runs of three or more consecutive bindings become one row; every other binding its own.
std::vector<KeybindRow> keybind_rows(const std::vector<content::Keybind>& binds);

}  // namespace marlguide::ui
