#pragma once

// The texts that replace a key binding in the running compositor: which configuration
// provider Hyprland runs, the key combination in the form each provider reads, a Lua string
// literal that carries any bytes, and the hyprctl calls that leave exactly one binding on a
// combination. Pure text; nothing is run here.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlguide::services {

// How Hyprland reads its configuration, which decides how bindings are changed at run time:
// Lua (hyprland.lua, 0.55 and later) through `hyprctl eval`, hyprlang (hyprland.conf)
// through `hyprctl keyword`.
enum class ConfigProvider { Lua, Hyprlang };

// From the answer of `hyprctl -j status`: its configProvider, "lua" or "hyprlang"; hyprlang
// also for the "unknown request" of a Hyprland before 0.55, which knew no other. Any other
// answer (none, an error of hyprctl's own, a provider this program does not know) gives none:
// a binding call made on a guess goes to an interface that refuses it.
std::optional<ConfigProvider> provider_from_status(std::string_view answer);

// A key combination: modifiers in upper case and first, then the key.
struct KeyCombo {
  std::vector<std::string> mods;  // "SUPER", "SHIFT", ...
  std::string key;                // the key as xkb names it: "U", "Return", "F1", "space"

  bool operator==(const KeyCombo&) const = default;
};

// From a combination as the user writes it ("super + shift + u", "Super+Enter", "F1"): pieces
// split at white space and '+', the last one the key, every other one a modifier. None when
// there is no key or another piece is not a modifier.
std::optional<KeyCombo> parse_combo(std::string_view combo);

// From the key part of a hyprlang binding ("SUPER_SHIFT,U", ",F1"), as the tour records it.
std::optional<KeyCombo> parse_binding_keys(std::string_view keys);

// "SUPER + SHIFT + U", as Lua's hl.bind and hl.unbind read it; a key alone stands alone.
std::string lua_key_text(const KeyCombo& combo);
// "SUPER_SHIFT,U" (",F1" without modifiers), as hyprlang's bind and unbind read it.
std::string hyprlang_keys(const KeyCombo& combo);

// A double-quoted Lua string literal holding exactly `bytes`. Everything outside printable
// ASCII, and the quote, the backslash and the slash, is written as a decimal escape, so the
// literal survives any content and is plain ASCII without a line break. (hyprctl routes a
// request by looking for words such as "/eval" anywhere in it, so no slash goes out raw.)
std::string lua_string_literal(std::string_view bytes);

// The Lua chunk that makes `command` the only binding on the combination, described by
// `description` when it is not empty. The new binding is tried first: a combination Hyprland
// cannot read is reported and the user's binding stays.
std::string lua_replace_chunk(const KeyCombo& combo, std::string_view command,
                              std::string_view description = {});

// The hyprctl calls (argument lists) that leave exactly one binding on the combination,
// running `command` through `sh -c`; an error when the provider cannot carry the command.
// hyprland.conf carries a description only without commas and line breaks (it separates its
// fields with commas); another one is left out there.
using HyprctlCall = std::vector<std::string>;
std::expected<std::vector<HyprctlCall>, std::string> replace_calls(
    ConfigProvider provider, const KeyCombo& combo, std::string_view command,
    std::string_view description = {});

// Whether hyprctl's answer to a configuration call reports success: exactly "ok", with at
// most a line break after it. hyprctl's exit status says nothing reliable.
bool answer_ok(std::string_view answer);

// The answer as one line for a message: surrounding blank lines dropped, inner line breaks
// shown as " / ".
std::string answer_line(std::string_view answer);

}  // namespace marlguide::services
