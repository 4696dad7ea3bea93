#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The user's key bindings, read from the compositor configuration's "binds.json" export.
namespace marlguide::content {

struct Keybind {
  std::string combo;        // lower case, "super + shift + u"
  std::string description;  // the entry's label, else its action
  std::string category;
  std::optional<std::string> demo_cmd;
  std::optional<std::string> dispatcher;  // "exec,<command>" for exec bindings with a command

  // What the running compositor's own list says of the binding. `Unknown` until that list has
  // been read (or when it cannot be); `Only` for a binding the export does not have.
  enum class Live { Unknown, Active, Inactive, Only };
  Live live = Live::Unknown;
  // Every binding the compositor has on this combination, described, when there are two or
  // more: a key press runs them all.
  std::vector<std::string> bound = {};
  // The submap the binding belongs to; empty for the everyday keys.
  std::string submap = {};
  // Made for a while by this program (the tour, "Apply temporarily"), not the user's own.
  bool temporary = false;

  bool operator==(const Keybind&) const = default;
};

// $HOME/.config/hypr/binds.json ("/root" for a HOME that is unset or not UTF-8).
std::filesystem::path keybinds_path();

// Parses the text of a "binds.json"; one bad entry rejects the whole file.
std::expected<std::vector<Keybind>, std::string> parse_keybinds(std::string_view text);

// The bindings in file order; empty when the file cannot be read, or does not parse
// (reported).
std::vector<Keybind> load_keybinds();
std::vector<Keybind> load_keybinds(const std::filesystem::path& file);

// The first binding whose combination equals `text`, white space removed and letter case
// ignored on both sides.
std::optional<Keybind> find_keybind(const std::vector<Keybind>& binds, std::string_view text);

// A combination as shown: mouse buttons, scrolling and switches by readable names ("Super +
// left mouse button", translated); any other combination unchanged.
std::string shown_combo(std::string_view combo);

// "Bound twice: both run", "Bound 3 times: all run", translated: what a press of a
// combination with that many bindings does.
std::string bound_note(std::size_t times);

}  // namespace marlguide::content
