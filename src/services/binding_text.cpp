/*
 * Builds the hyprctl calls that rebind a key and reads Hyprland's answers. A combination is parsed
 * into upper-cased modifier names and an xkb-spelled key name. `replace_calls` then renders it for
 * the provider that `provider_from_status` reads: one Lua `eval` chunk, or a hyprlang `unbind`
 * followed by `bind` or `bindd`. `answer_ok` and `answer_line` judge and condense what comes back.
 */
#include "services/binding_text.hpp"

#include <algorithm>
#include <array>
#include <format>
#include <nlohmann/json.hpp>

#include "services/hyprland_json.hpp"

namespace marlguide::services {
namespace {

// Case mapping for key names, which are ASCII: the same in every locale.
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// Byte by byte: any byte outside A-Z and a-z, including each byte of a multi-byte UTF-8 character,
// passes through unchanged.
std::string upper(std::string_view s) {
  std::string out(s);
  std::ranges::transform(out, out.begin(), ascii_upper);
  return out;
}
std::string lower(std::string_view s) {
  std::string out(s);
  std::ranges::transform(out, out.begin(), ascii_lower);
  return out;
}

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// The modifier names Hyprland knows, and the names users write for them.
std::optional<std::string> modifier(std::string_view piece) {
  static constexpr std::array<std::string_view, 14> kNames = {
      "SHIFT", "CAPS",  "CTRL", "CONTROL", "ALT",  "MOD1", "MOD2",
      "MOD3",  "SUPER", "WIN",  "LOGO",    "MOD4", "META", "MOD5"};
  // Case-insensitive, and the name comes back upper-cased as written: "ctrl" gives "CTRL", "win"
  // gives "WIN", not "SUPER".
  const std::string name = upper(piece);
  if (std::ranges::find(kNames, name) != kNames.end()) return name;
  return std::nullopt;
}

// A key name as xkb spells it. xkb reads names without regard to case, but hyprlang's unbind
// compares them as written, and configurations write them this way.
std::string key_name(std::string_view piece) {
  struct Alias {
    std::string_view lower, xkb;
  };
  static constexpr std::array<Alias, 24> kNames = {{
      {"return", "Return"},  {"enter", "Return"},  {"space", "space"},   {"backspace", "BackSpace"},
      {"tab", "Tab"},        {"escape", "Escape"}, {"esc", "Escape"},    {"delete", "Delete"},
      {"del", "Delete"},     {"print", "Print"},   {"home", "Home"},     {"end", "End"},
      {"insert", "Insert"},  {"left", "Left"},     {"right", "Right"},   {"up", "Up"},
      {"down", "Down"},      {"prior", "Prior"},   {"page_up", "Prior"}, {"next", "Next"},
      {"page_down", "Next"}, {"comma", "comma"},   {"period", "period"}, {"minus", "minus"},
  }};
  // Aliases are looked up case-insensitively, so "ENTER" gives "Return". Otherwise one character
  // is upper-cased ("q" gives "Q"), as is an f with at most two digits ("f12" gives "F12");
  // anything else, such as "XF86AudioMute", is kept as written.
  const std::string l = lower(piece);
  for (const auto& alias : kNames)
    if (alias.lower == l) return std::string(alias.xkb);
  if (piece.size() == 1) return upper(piece);
  // F1 to F35.
  if (l.size() <= 3 && l[0] == 'f' &&
      std::ranges::all_of(l.substr(1), [](char c) { return c >= '0' && c <= '9'; }))
    return upper(piece);
  return std::string(piece);
}

// Splits at '+' and blanks, dropping empty pieces.
std::vector<std::string_view> pieces_of(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  // The loop runs one past the end to flush the last piece, and `i > start` drops the empty pieces
  // that repeated separators leave: "SUPER_ SHIFT" gives "SUPER" and "SHIFT".
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && separators.find(text[i]) == std::string_view::npos) continue;
    if (i > start) out.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  return out;
}

}  // namespace

std::optional<ConfigProvider> provider_from_status(std::string_view answer) {
  // Blanks around the text are ignored here. Any other answer must be a JSON object whose
  // configProvider is "lua" or "hyprlang"; the non-throwing parse turns bad JSON into a
  // non-object, hence nullopt.
  if (trim(answer) == "unknown request") return ConfigProvider::Hyprlang;
  const auto doc = nlohmann::json::parse(answer, nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  const auto it = doc.find("configProvider");
  if (it == doc.end() || !it->is_string()) return std::nullopt;
  if (*it == "lua") return ConfigProvider::Lua;
  if (*it == "hyprlang") return ConfigProvider::Hyprlang;
  return std::nullopt;
}

std::optional<KeyCombo> parse_combo(std::string_view combo) {
  return parse_binding_keys(binding_keys(combo));
}

std::optional<KeyCombo> parse_binding_keys(std::string_view keys) {
  // Every piece before the first comma must be a modifier: "SUPER_SHIFT,Q" parses, "SUPER_X,Q"
  // fails, and ",Q" gives Q with no modifiers.
  const auto comma = keys.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  KeyCombo combo;
  // hyprlang finds the modifier names in the field however they are joined.
  for (auto piece : pieces_of(keys.substr(0, comma), "_ \t")) {
    auto mod = modifier(piece);
    if (!mod) return std::nullopt;
    combo.mods.push_back(*mod);
  }
  const auto key = trim(keys.substr(comma + 1));
  // A second comma, or a modifier in the key's place, rejects the whole combination.
  if (key.empty() || key.find(',') != std::string_view::npos || modifier(key)) return std::nullopt;
  combo.key = key_name(key);
  return combo;
}

std::string lua_key_text(const KeyCombo& combo) {
  std::string out;
  for (const auto& mod : combo.mods) out += mod + " + ";
  return out + combo.key;
}

std::string hyprlang_keys(const KeyCombo& combo) {
  std::string mods;
  for (const auto& mod : combo.mods) mods += (mods.empty() ? "" : "_") + mod;
  return mods + "," + combo.key;
}

// Bytes outside printable ASCII, and the quote, backslash and slash, become three-digit decimal
// escapes, so line breaks and NUL stay inside one line: "a/b" becomes "a\047b".
std::string lua_string_literal(std::string_view bytes) {
  std::string out = "\"";
  for (const unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '/')
      out += static_cast<char>(c);
    else
      out += std::format("\\{:03d}", c);
  }
  return out + "\"";
}

std::string lua_replace_chunk(const KeyCombo& combo, std::string_view command,
                              std::string_view description) {
  // The chunk binds once, then, only when hl.bind returns a true value, unbinds everything on the
  // key and binds again, leaving exactly this binding.
  const std::string key = lua_string_literal(lua_key_text(combo));
  const std::string cmd = lua_string_literal(command);
  const std::string opts =
      description.empty() ? std::string()
                          : std::format(", {{description = {}}}", lua_string_literal(description));
  // hl.bind answers nothing for a combination it cannot read; then nothing is removed.
  return std::format(
      "local k = {} if hl.bind(k, hl.dsp.exec_cmd({}){}) then hl.unbind(k) "
      "hl.bind(k, hl.dsp.exec_cmd({}){}) end",
      key, cmd, opts, cmd, opts);
}

std::expected<std::vector<HyprctlCall>, std::string> replace_calls(ConfigProvider provider,
                                                                   const KeyCombo& combo,
                                                                   std::string_view command,
                                                                   std::string_view description) {
  if (provider == ConfigProvider::Lua)
    return std::vector<HyprctlCall>{{"eval", lua_replace_chunk(combo, command, description)}};
  // hyprland.conf holds one binding per line; there is no way to write a line break into it.
  if (command.find_first_of("\n\r") != std::string_view::npos)
    return std::unexpected("a command with a line break cannot be bound under hyprland.conf");
  const std::string keys = hyprlang_keys(combo);
  // A description holding a comma or line break falls back to a plain bind without it; the command
  // goes last and is not checked for commas.
  const bool described =
      !description.empty() && description.find_first_of(",\n\r") == std::string_view::npos;
  // Unbind runs before bind. For SUPER+Q running "kitty": keyword unbind SUPER,Q, then keyword
  // bind SUPER,Q,exec,kitty.
  return std::vector<HyprctlCall>{
      {"keyword", "unbind", keys},
      described ? HyprctlCall{"keyword", "bindd",
                              std::format("{},{},exec,{}", keys, description, command)}
                : HyprctlCall{"keyword", "bind", std::format("{},exec,{}", keys, command)},
  };
}

bool answer_ok(std::string_view answer) {
  // Only one trailing "\n", "\r" or "\r\n" is dropped: " ok" and "ok\n\n" are not ok.
  if (answer.ends_with('\n')) answer.remove_suffix(1);
  if (answer.ends_with('\r')) answer.remove_suffix(1);
  return answer == "ok";
}

// Trims each line, drops blank ones and joins the rest with " / ": "error\n  bad key\n" gives
// "error / bad key".
std::string answer_line(std::string_view answer) {
  answer = trim(answer);
  if (answer.empty()) return "no answer";
  std::string out;
  for (auto line : pieces_of(answer, "\n")) {
    line = trim(line);
    if (line.empty()) continue;
    if (!out.empty()) out += " / ";
    out += line;
  }
  return out;
}

}  // namespace marlguide::services
