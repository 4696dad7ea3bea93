/*
 * Turns the compositor's binds.json export into Keybind values and renders their combinations for
 * display. parse_keybinds decodes the file through decode_json, building each combo from the
 * entry's mods (else the file's default_mods, else SUPER) and its key. load_keybinds reads the
 * file at keybinds_path and turns any read or parse failure into an empty list. find_keybind and
 * shown_combo then work on those stored combo strings, whose parts are joined by " + ", the same
 * separator that pieces splits on.
 */
#include "content/keybinds.hpp"

#include <algorithm>
#include <cstdlib>
#include <format>

#include "content/decode.hpp"
#include "content/text.hpp"
#include "util/i18n.hpp"
#include "util/message.hpp"

namespace marlguide::content {
namespace {

// Puts the separator only between parts: {"super", "shift"} with " + " gives "super + shift"; an
// empty vector gives an empty string.
std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// Both sides of find_keybind's comparison go through this, so "Super+U" and "super + u" compare
// equal.
std::string normalise_combo(std::string_view text) { return to_lower(remove_white_space(text)); }

constexpr std::string_view kJoin = " + ";

// Splits on the whole " + " separator, so a bare "+" inside a key name stays in its piece: "super
// + shift + u" gives "super", "shift", "u". Text without the separator, even empty text, gives one
// piece, so the result is never empty and shown_combo may take its back().
std::vector<std::string_view> pieces(std::string_view combo) {
  std::vector<std::string_view> out;
  while (true) {
    const auto at = combo.find(kJoin);
    out.push_back(combo.substr(0, at));
    if (at == std::string_view::npos) return out;
    combo.remove_prefix(at + kJoin.size());
  }
}

// Empty text is not digits, so "mouse:" alone gets no readable name.
bool is_digits(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

// Changes only an ASCII lower-case first letter, moving it by the 32 between 'a' and 'A': "super"
// becomes "Super"; any other first byte stays as it is.
std::string capitalised(std::string_view word) {
  std::string out(word);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 32);
  return out;
}

// A mouse button, scrolling or a switch, by a readable name; none for any other key.
std::optional<std::string> readable_key(std::string_view key) {
  // substr(6) drops "mouse:"; a number other than the five named ones, such as "mouse:280",
  // reaches the digits case and becomes "mouse button 280".
  if (key.starts_with("mouse:")) {
    const auto number = key.substr(6);
    // The Linux input codes of the buttons (BTN_LEFT and on).
    if (number == "272") return _("left mouse button");
    if (number == "273") return _("right mouse button");
    if (number == "274") return _("middle mouse button");
    if (number == "275") return _("back mouse button");
    if (number == "276") return _("forward mouse button");
    if (is_digits(number))
      // TRANSLATORS: a mouse button known only by its number.
      return format_translated(N_("mouse button {}"), number);
    return std::nullopt;
  }
  if (key == "mouse_up") return _("scroll up");
  if (key == "mouse_down") return _("scroll down");
  if (key == "mouse_left") return _("scroll left");
  if (key == "mouse_right") return _("scroll right");
  if (key.starts_with("switch:")) {
    // substr(7) drops "switch:"; "switch:on:Lid" gives "Lid switched on", and a name with neither
    // state prefix gives only "switched".
    auto name = key.substr(7);
    // TRANSLATORS: a hardware switch, such as a laptop's lid, by its name.
    if (name.starts_with("on:")) return format_translated(N_("{} switched on"), name.substr(3));
    if (name.starts_with("off:")) return format_translated(N_("{} switched off"), name.substr(4));
    return format_translated(N_("{} switched"), name);
  }
  return std::nullopt;
}

}  // namespace

std::filesystem::path keybinds_path() {
  const char* home = std::getenv("HOME");
  const std::filesystem::path base = home && is_valid_utf8(home) ? home : "/root";
  return base / ".config/hypr/binds.json";
}

std::expected<std::vector<Keybind>, std::string> parse_keybinds(std::string_view text) {
  return decode_json<std::vector<Keybind>>(text, [](const JsonFields& file) {
    const auto entries = file.object_list("bindings");
    auto default_mods =
        file.optional_string_list("default_mods").value_or(std::vector<std::string>{});
    // A missing default_mods and an empty list both become {"SUPER"}. An entry's own empty mods
    // list is kept as empty and gives a combo of only the key.
    if (default_mods.empty()) default_mods = {"SUPER"};

    std::vector<Keybind> binds;
    binds.reserve(entries.size());
    for (const auto& entry : entries) {
      const std::string action = entry.string("action");
      const auto command = entry.optional_string("command");
      const std::string key = entry.string("key");
      const auto mods = entry.optional_string_list("mods").value_or(default_mods);
      const auto label = entry.optional_string("label");
      std::string category = entry.string_or("category", "");
      auto demo_cmd = entry.optional_string("demo_cmd");

      Keybind bind;
      // Mods {"SUPER", "SHIFT"} and key "U" give "super + shift + u"; an empty mods list gives
      // just "u".
      bind.combo = mods.empty()
                       ? to_lower(key)
                       : std::format("{} + {}", to_lower(join(mods, " + ")), to_lower(key));
      bind.description = label.value_or(action);
      bind.category = std::move(category);
      bind.demo_cmd = std::move(demo_cmd);
      // Only exec actions that carry a command get a dispatcher; every other entry leaves it
      // unset.
      if (action == "exec" && command) bind.dispatcher = std::format("exec,{}", *command);
      binds.push_back(std::move(bind));
    }
    return binds;
  });
}

std::vector<Keybind> load_keybinds() { return load_keybinds(keybinds_path()); }

std::vector<Keybind> load_keybinds(const std::filesystem::path& file) {
  const auto text = read_utf8_file(file);
  // An unreadable file gives an empty list without a report; only a parse failure is reported.
  if (!text) return {};
  auto binds = parse_keybinds(*text);
  if (!binds) {
    report("binds.json failed to parse: {}", binds.error());
    return {};
  }
  return std::move(*binds);
}

std::optional<Keybind> find_keybind(const std::vector<Keybind>& binds, std::string_view text) {
  const std::string wanted = normalise_combo(text);
  // Stored combos are normalised again on each call; the first match in file order wins, so a
  // later binding on the same combination is never returned.
  for (const auto& bind : binds)
    if (normalise_combo(bind.combo) == wanted) return bind;
  return std::nullopt;
}

std::string shown_combo(std::string_view combo) {
  const auto parts = pieces(combo);
  // Only the last piece is treated as the key; when it has no readable name, the combination comes
  // back exactly as given, modifiers uncapitalised.
  const auto key = readable_key(parts.back());
  if (!key) return std::string(combo);
  std::string out;
  // Each modifier before the key is capitalised and followed by the separator: "super + mouse:272"
  // becomes "Super + left mouse button".
  for (std::size_t i = 0; i + 1 < parts.size(); ++i)
    out += std::format("{}{}", capitalised(parts[i]), kJoin);
  return out + *key;
}

// Every count other than 2, 0 and 1 included, takes the numbered form.
std::string bound_note(std::size_t times) {
  // TRANSLATORS: a key combination that has two bindings in the compositor; a press runs both.
  if (times == 2) return _("Bound twice: both run");
  // TRANSLATORS: the same for three or more bindings on one combination.
  return format_translated(N_("Bound {} times: all run"), times);
}

}  // namespace marlguide::content
