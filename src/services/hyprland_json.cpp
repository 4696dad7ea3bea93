/*
 * Turns hyprctl's JSON answers into Layer, Client, Monitor and Bind records, places a window or
 * layer surface relative to its monitor, and rewrites a typed key combination as the key fields of
 * a Hyprland binding. Text goes first through parse_hyprctl_json, which refuses malformed or
 * overly deep documents and nulls any object with a repeated key. The document then goes to the
 * decode_* functions, which read each record with the strict read_* helpers, and then to find_*
 * and locate_*. No state is shared between calls, so the functions can be called in any order.
 */
#include "services/hyprland_json.hpp"

#include <algorithm>
#include <limits>
#include <set>

namespace marlguide::services {
namespace {

using nlohmann::json;

// Only integer JSON values that fit in 32 bits pass; floats, strings and out-of-range numbers give
// none. The unsigned check comes first because nlohmann also reports unsigned numbers as integers,
// and reading a value above the int64 range as int64 would wrap. For example, 3000000000 gives
// none.
std::optional<std::int32_t> as_int32(const json& v) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
      return std::nullopt;
    return static_cast<std::int32_t>(u);
  }
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    if (i < std::numeric_limits<std::int32_t>::min() ||
        i > std::numeric_limits<std::int32_t>::max())
      return std::nullopt;
    return static_cast<std::int32_t>(i);
  }
  return std::nullopt;
}

// Layer coordinates are taken from any 64-bit integer, keeping its low 32 bits: a surface
// placed far off screen is still a surface.
std::optional<std::int32_t> as_low_int32(const json& v) {
  // The uint32 step makes the narrowing modular. For example, 4294967297 (2^32+1) gives 1, and -1
  // stays -1. Unsigned values above the int64 range are still refused.
  std::uint64_t bits = 0;
  if (v.is_number_unsigned()) {
    bits = v.get<std::uint64_t>();
    if (bits > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
  } else if (v.is_number_integer()) {
    bits = static_cast<std::uint64_t>(v.get<std::int64_t>());
  } else {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
}

// The pointer is into `obj` and is valid only while `obj` is alive and unchanged; it is null when
// the key is absent.
const json* member(const json& obj, const char* key) {
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

// On any failure `out` keeps its value, whether the key is absent, not an integer, or out of
// range.
bool read_int32(const json& obj, const char* key, std::int32_t& out) {
  const json* v = member(obj, key);
  if (!v) return false;
  auto i = as_int32(*v);
  if (!i) return false;
  out = *i;
  return true;
}

bool read_string(const json& obj, const char* key, std::string& out) {
  const json* v = member(obj, key);
  if (!v || !v->is_string()) return false;
  out = v->get<std::string>();
  return true;
}

// Both elements are checked before either is written, so a pair with one bad element leaves `out`
// untouched.
bool read_pair(const json& obj, const char* key, std::int32_t (&out)[2]) {
  const json* v = member(obj, key);
  if (!v || !v->is_array() || v->size() != 2) return false;
  auto a = as_int32((*v)[0]);
  auto b = as_int32((*v)[1]);
  if (!a || !b) return false;
  out[0] = *a;
  out[1] = *b;
  return true;
}

// All four keys are required and any other keys are ignored; the short-circuit stops at the first
// key that fails.
std::optional<Client> decode_client(const json& e) {
  if (!e.is_object()) return std::nullopt;
  Client c;
  if (!read_string(e, "class", c.class_) || !read_pair(e, "at", c.at) ||
      !read_pair(e, "size", c.size) || !read_int32(e, "monitor", c.monitor))
    return std::nullopt;
  return c;
}

// `focused` is looked up early but checked last, inside the same condition; on failure the partly
// filled `m` is dropped.
std::optional<Monitor> decode_monitor(const json& e) {
  if (!e.is_object()) return std::nullopt;
  Monitor m;
  const json* focused = member(e, "focused");
  if (!read_int32(e, "id", m.id) || !read_string(e, "name", m.name) || !read_int32(e, "x", m.x) ||
      !read_int32(e, "y", m.y) || !read_int32(e, "width", m.width) ||
      !read_int32(e, "height", m.height) || !focused || !focused->is_boolean())
    return std::nullopt;
  m.focused = focused->get<bool>();
  return m;
}

// The monitor name comes from the caller, not from the entry. Coordinates use the truncating
// as_low_int32, unlike the strict reads used for windows.
std::optional<Layer> decode_layer(const json& e, const std::string& monitor) {
  if (!e.is_object()) return std::nullopt;
  Layer l;
  l.monitor = monitor;
  if (!read_string(e, "namespace", l.namespace_)) return std::nullopt;
  // The two arrays pair each key with its field by index, so both must keep the same order and
  // length four.
  std::int32_t* fields[] = {&l.x, &l.y, &l.w, &l.h};
  const char* keys[] = {"x", "y", "w", "h"};
  for (std::size_t i = 0; i < 4; ++i) {
    const json* v = member(e, keys[i]);
    if (!v) return std::nullopt;
    auto n = as_low_int32(*v);
    if (!n) return std::nullopt;
    *fields[i] = *n;
  }
  return l;
}

// Reads an optional member: absent leaves `out` as it is; present, it must have the type.
bool read_optional_string(const json& obj, const char* key, std::string& out) {
  const json* v = member(obj, key);
  // When the key is present, read_string looks it up again and rejects a non-string.
  return !v || read_string(obj, key, out);
}

// An absent key succeeds and leaves `out` unchanged; a present key of any other type fails.
bool read_optional_bool(const json& obj, const char* key, bool& out) {
  const json* v = member(obj, key);
  if (!v) return true;
  if (!v->is_boolean()) return false;
  out = v->get<bool>();
  return true;
}

std::optional<Bind> decode_bind(const json& e) {
  if (!e.is_object()) return std::nullopt;
  Bind b;
  const json* modmask = member(e, "modmask");
  // is_number_integer is also true for unsigned values, so both kinds reach as_int32, while floats
  // stop here. A negative mask or one of 2^31 or more is refused.
  if (!modmask || !modmask->is_number_integer()) return std::nullopt;
  const auto mask = as_int32(*modmask);
  if (!mask || *mask < 0) return std::nullopt;
  b.modmask = static_cast<std::uint32_t>(*mask);
  if (!read_string(e, "key", b.key) || !read_string(e, "submap", b.submap) ||
      !read_string(e, "dispatcher", b.dispatcher) ||
      !read_optional_string(e, "description", b.description) ||
      !read_optional_string(e, "arg", b.arg) || !read_optional_bool(e, "mouse", b.mouse))
    return std::nullopt;
  // An absent keycode keeps its default of 0; a present one must fit in 32 bits.
  if (member(e, "keycode") && !read_int32(e, "keycode", b.keycode)) return std::nullopt;
  return b;
}

// A non-array document and any failing element both give an empty vector, so an empty result
// cannot tell failure from an empty array.
template <typename T, typename Decode>
std::vector<T> decode_all(const json& doc, Decode decode) {
  std::vector<T> out;
  if (!doc.is_array()) return out;
  out.reserve(doc.size());
  for (const auto& e : doc) {
    auto v = decode(e);
    if (!v) return {};
    out.push_back(std::move(*v));
  }
  return out;
}

// Only ASCII letters change, so the bytes of a multibyte UTF-8 character pass through unchanged.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Length of the Unicode white-space character starting at `s`, or 0. Matching the encoded
// bytes is safe on UTF-8 because a lead byte never occurs inside another character.
std::size_t white_space_length(std::string_view s) {
  static constexpr std::string_view kWide[] = {
      "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
      "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A",
      "\u2028", "\u2029", "\u202F", "\u205F", "\u3000",
  };
  // `s` must not be empty; bind_keys calls this only while its text is non-empty. The range from
  // '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage return.
  const char c = s.front();
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  for (auto w : kWide)
    if (s.starts_with(w)) return w.size();
  return 0;
}

// Names are compared in lower case so that any spelling of the aliases matches, for example
// "Enter" becomes "RETURN"; every other piece is upper-cased, so "f1" becomes "F1".
std::string normalise_key(std::string piece) {
  std::string lower = piece;
  std::ranges::transform(lower, lower.begin(), ascii_lower);
  if (lower == "enter" || lower == "return") return "RETURN";
  if (lower == "space") return "SPACE";
  if (lower == "backspace") return "BACKSPACE";
  std::ranges::transform(piece, piece.begin(), ascii_upper);
  return piece;
}

}  // namespace

std::optional<nlohmann::json> parse_hyprctl_json(std::string_view text) {
  // Keys seen in each object that is still open, innermost last.
  std::vector<std::set<std::string>> open_keys;
  // One flag per open object, kept parallel to open_keys; both are pushed and popped together.
  std::vector<bool> repeated;
  // hyprctl's answers are a few levels deep; anything far deeper is not one of them.
  constexpr int kMaxDepth = 64;
  bool too_deep = false;
  json::parser_callback_t mark_repeats = [&](int depth, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        open_keys.emplace_back();
        repeated.push_back(false);
        // Reaching the limit only sets a flag: parsing runs to the end and the result is refused
        // afterwards.
        if (depth >= kMaxDepth) too_deep = true;
        break;
      case json::parse_event_t::array_start:
        if (depth >= kMaxDepth) too_deep = true;
        break;
      case json::parse_event_t::key:
        // A failed insert means the key was already seen in the innermost object. Keys in nested
        // objects are tracked separately, so {"a":{"a":1}} is kept.
        if (!open_keys.back().insert(parsed.get<std::string>()).second) repeated.back() = true;
        break;
      case json::parse_event_t::object_end:
        // A nested object is nulled when it closes, and its parent survives if the parent's own
        // keys are unique.
        if (repeated.back()) parsed = nullptr;
        open_keys.pop_back();
        repeated.pop_back();
        break;
      default:
        break;
    }
    return true;
  };
  // With exceptions off, a syntax error yields a discarded value instead of throwing; text after
  // the document also counts as an error.
  json doc = json::parse(text.begin(), text.end(), mark_repeats, /*allow_exceptions=*/false);
  if (doc.is_discarded() || too_deep) return std::nullopt;
  return doc;
}

// The document is expected to map each monitor name to {"levels": {level: [surfaces]}}. Parts of
// another shape are skipped rather than failing the whole list.
std::vector<Layer> decode_layers(const nlohmann::json& doc) {
  std::vector<Layer> out;
  if (!doc.is_object()) return out;
  // nlohmann keeps object members in std::map order, which is byte order of the keys.
  for (const auto& [monitor, entry] : doc.items()) {
    if (!entry.is_object()) continue;
    const json* levels = member(entry, "levels");
    if (!levels || !levels->is_object()) continue;
    for (const auto& [level, surfaces] : levels->items()) {
      if (!surfaces.is_array()) continue;
      for (const auto& e : surfaces)
        if (auto layer = decode_layer(e, monitor)) out.push_back(std::move(*layer));
    }
  }
  return out;
}

std::vector<Client> decode_clients(const nlohmann::json& doc) {
  return decode_all<Client>(doc, decode_client);
}

std::vector<Monitor> decode_monitors(const nlohmann::json& doc) {
  return decode_all<Monitor>(doc, decode_monitor);
}

// An empty array gives an empty list and any bad element gives none, so callers can tell the two
// apart.
std::optional<std::vector<Bind>> decode_binds(const nlohmann::json& doc) {
  if (!doc.is_array()) return std::nullopt;
  std::vector<Bind> out;
  out.reserve(doc.size());
  for (const auto& e : doc) {
    auto b = decode_bind(e);
    if (!b) return std::nullopt;
    out.push_back(std::move(*b));
  }
  return out;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // Texts of different lengths compare unequal.
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

const Layer* find_layer(const std::vector<Layer>& layers, std::string_view namespace_) {
  // Namespaces are compared byte for byte, while window classes below ignore ASCII case.
  auto it = std::ranges::find(layers, namespace_, &Layer::namespace_);
  return it == layers.end() ? nullptr : &*it;
}

const Client* find_client(const std::vector<Client>& clients, std::string_view class_) {
  auto it = std::ranges::find_if(
      clients, [&](const Client& c) { return equal_ignoring_ascii_case(c.class_, class_); });
  return it == clients.end() ? nullptr : &*it;
}

const Monitor* find_monitor(const std::vector<Monitor>& monitors, std::int32_t id) {
  auto it = std::ranges::find(monitors, id, &Monitor::id);
  return it == monitors.end() ? nullptr : &*it;
}

namespace {

// The rectangle moved by the monitor's origin; none when the result leaves the 32-bit range.
std::optional<TargetLocation> relative_to(const Monitor& monitor, std::int64_t x, std::int64_t y,
                                          std::int32_t w, std::int32_t h) {
  // The subtraction is done in 64 bits so it cannot overflow. For example, x = INT32_MIN on a
  // monitor at x = 1 gives rx below `lo`, hence none.
  const std::int64_t rx = x - monitor.x, ry = y - monitor.y;
  constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
  if (rx < lo || rx > hi || ry < lo || ry > hi) return std::nullopt;
  return TargetLocation{monitor.name, static_cast<std::int32_t>(rx), static_cast<std::int32_t>(ry),
                        w, h};
}

}  // namespace

std::optional<TargetLocation> locate_layer(const std::vector<Layer>& layers,
                                           const std::vector<Monitor>& monitors,
                                           std::string_view namespace_) {
  const Layer* layer = find_layer(layers, namespace_);
  if (!layer) return std::nullopt;
  // A layer names its monitor, so it is matched by name; a client is matched by monitor id below.
  const auto it = std::ranges::find(monitors, layer->monitor, &Monitor::name);
  if (it == monitors.end()) return std::nullopt;
  return relative_to(*it, layer->x, layer->y, layer->w, layer->h);
}

std::optional<TargetLocation> locate_client(const std::vector<Client>& clients,
                                            const std::vector<Monitor>& monitors,
                                            std::string_view class_) {
  const Client* client = find_client(clients, class_);
  if (!client) return std::nullopt;
  const Monitor* monitor = find_monitor(monitors, client->monitor);
  if (!monitor) return std::nullopt;
  return relative_to(*monitor, client->at[0], client->at[1], client->size[0], client->size[1]);
}

// Pieces are split at '+' and at white space, and empty pieces are skipped, so runs of separators
// collapse. For example, "ctrl  +enter" gives CTRL and RETURN, and so "CTRL,RETURN".
std::string bind_keys(std::string_view combo) {
  std::vector<std::string> pieces;
  std::string piece;
  while (!combo.empty()) {
    // The loop condition keeps `combo` non-empty, which white_space_length requires.
    std::size_t skip = combo.front() == '+' ? 1 : white_space_length(combo);
    if (skip > 0) {
      if (!piece.empty()) pieces.push_back(normalise_key(std::move(piece)));
      piece.clear();
      combo.remove_prefix(skip);
      continue;
    }
    piece.push_back(combo.front());
    combo.remove_prefix(1);
  }
  if (!piece.empty()) pieces.push_back(normalise_key(std::move(piece)));

  if (pieces.empty()) return {};
  std::string keys;
  // Every piece but the last is a modifier, joined with '_'; a single piece gives just the key,
  // with no comma.
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    if (i > 0) keys.push_back('_');
    keys += pieces[i];
  }
  if (pieces.size() > 1) keys.push_back(',');
  keys += pieces.back();
  return keys;
}

std::string binding_keys(std::string_view combo) {
  std::string keys = bind_keys(combo);
  // A comma in the result already separates the modifiers, so only a bare key such as "F1" gets
  // one put in front.
  if (!keys.empty() && keys.find(',') == std::string::npos) keys.insert(keys.begin(), ',');
  return keys;
}

}  // namespace marlguide::services
