#pragma once

#include <gtkmm/box.h>

#include <string>
#include <string_view>
#include <vector>

#include "content/keybinds.hpp"
#include "content/markdown.hpp"

// GTK widgets for the guide text dialect.
namespace marlguide::ui {

// A new vertical box (managed) with one row per block. `keybinds` resolves the key chips to
// the user's own combinations; it may be empty.
Gtk::Box* render_blocks(const std::vector<content::Block>& blocks,
                        const std::vector<content::Keybind>& keybinds);

// What a key chip shows for the combination `text`: the user's binding of it as shown in
// the key list (modifier order, synonyms and letter case do not matter), or `text` itself.
// `inactive` when the compositor's list is known and does not have the combination. A chip
// also follows the store's list after it is made.
struct ChipLook {
  std::string text;
  bool inactive = false;

  bool operator==(const ChipLook&) const = default;
};
ChipLook chip_look(const std::vector<content::Keybind>& keybinds, std::string_view text);

// A new horizontal box (managed) with the widgets of one line's spans.
Gtk::Box* render_line(const std::vector<content::Span>& spans,
                      const std::vector<content::Keybind>& keybinds);

}  // namespace marlguide::ui
