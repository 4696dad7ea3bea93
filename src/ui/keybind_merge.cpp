/*
 * Merges the exported bindings with the compositor's live list and groups the merged list into
 * rows for the Keybinds section. merge_keybinds groups live bindings by temporariness, submap and
 * combo_identity of live_combo, so an exported combination and a live one match when they name the
 * same keys in any spelling. Each exported binding is then looked up in that map, and live groups
 * nothing claimed are appended after the export in a fixed order. keybind_rows reads the merged
 * list with digit_key, differing_number and alike to fold runs of numbered bindings into one row.
 * Nothing is kept between calls.
 */
#include "ui/keybind_merge.hpp"

#include <algorithm>
#include <array>
#include <format>
#include <map>

#include "content/text.hpp"
#include "services/binding_text.hpp"
#include "util/i18n.hpp"

namespace marlguide::ui {
namespace {

// digit_key skips this joiner with a fixed offset of three, so it has to stay three characters
// long.
constexpr std::string_view kJoin = " + ";

// The description a live binding shows: its own, else what its action is.
std::string live_description(const services::Bind& bind) {
  return bind.description.empty() ? action_name(bind) : bind.description;
}

// A description split around one number: "Go to workspace " + "10" + "".
struct Numbered {
  // Views into the description passed to differing_number; they live only as long as that text.
  std::string_view head, number, tail;
};

// The number at which two descriptions differ, when that is all they differ in.
std::optional<std::pair<Numbered, Numbered>> differing_number(std::string_view a,
                                                              std::string_view b) {
  // Example: "Go to workspace 9" and "Go to workspace 10" share 16 characters, so start is 16; "ws
  // 12" and "ws 13" stop at the '2', and the step back over digits moves start to the '1', giving
  // numbers "12" and "13".
  std::size_t start = 0;
  while (start < a.size() && start < b.size() && a[start] == b[start]) ++start;
  // Equal texts have no differing number.
  if (start == a.size() && start == b.size()) return std::nullopt;
  while (start > 0 && a[start - 1] >= '0' && a[start - 1] <= '9') --start;
  const auto number_end = [](std::string_view s, std::size_t from) {
    while (from < s.size() && s[from] >= '0' && s[from] <= '9') ++from;
    return from;
  };
  const std::size_t end_a = number_end(a, start), end_b = number_end(b, start);
  // Both sides need a number at start and the same text after it; "ws 1" and "ws 1a" fail on their
  // tails.
  if (end_a == start || end_b == start || a.substr(end_a) != b.substr(end_b)) return std::nullopt;
  return std::pair{Numbered{a.substr(0, start), a.substr(start, end_a - start), a.substr(end_a)},
                   Numbered{b.substr(0, start), b.substr(start, end_b - start), b.substr(end_b)}};
}

// The modifiers of a combination and its last key, when that key is one digit.
std::optional<std::pair<std::string_view, char>> digit_key(std::string_view combo) {
  // The last joiner, so "super + shift + 1" gives modifiers "super + shift" and key '1'; a
  // combination without a joiner is its key alone, with empty modifiers.
  const auto at = combo.rfind(kJoin);
  const std::string_view key = at == std::string_view::npos ? combo : combo.substr(at + 3);
  if (key.size() != 1 || key[0] < '0' || key[0] > '9') return std::nullopt;
  return std::pair{at == std::string_view::npos ? std::string_view() : combo.substr(0, at), key[0]};
}

// Bindings with duplicates on their combination (non-empty bound) never join a run.
bool alike(const content::Keybind& a, const content::Keybind& b) {
  return a.live == b.live && a.submap == b.submap && a.temporary == b.temporary &&
         a.category == b.category && a.bound.empty() && b.bound.empty();
}

}  // namespace

// A prefix test, so the tour's description, which starts with the same text, counts as temporary
// too.
bool temporary_description(std::string_view description) {
  return description.starts_with(kTemporaryBindingDescription);
}

std::string live_combo(const services::Bind& bind) {
  struct Mod {
    std::uint32_t bit;
    std::string_view name;
  };
  // Names come out in this array's order, not bit order: a mask of 65 gives "super + shift + ".
  static constexpr std::array<Mod, 8> kMods = {{{64, "super"},
                                                {4, "ctrl"},
                                                {8, "alt"},
                                                {1, "shift"},
                                                {2, "caps"},
                                                {16, "mod2"},
                                                {32, "mod3"},
                                                {128, "mod5"}}};
  std::string out;
  for (const auto& mod : kMods)
    if (bind.modmask & mod.bit) out += std::format("{}{}", mod.name, kJoin);
  // A switch name keeps its case; other keys are lowered.
  if (bind.key.starts_with("switch:"))
    out += bind.key;
  else if (!bind.key.empty())
    out += content::to_lower(bind.key);
  else
    // 0.55 and 0.56 leave both empty for a Lua binding on a key code.
    out += bind.keycode > 0 ? std::format("code:{}", bind.keycode) : std::string("code:?");
  return out;
}

// Unparsable text falls back to itself lowered, without white space, marked with a leading "?".
std::string combo_identity(std::string_view combo) {
  auto parsed = services::parse_combo(combo);
  if (!parsed) return "?" + content::to_lower(content::remove_white_space(combo));
  // The synonyms are compared in upper case, so each must match exactly as written here.
  for (auto& mod : parsed->mods) {
    if (mod == "WIN" || mod == "LOGO" || mod == "MOD4" || mod == "META") mod = "SUPER";
    if (mod == "CONTROL") mod = "CTRL";
    if (mod == "MOD1") mod = "ALT";
  }
  // Sorting then dropping repeats makes the set order-free: "SUPER SHIFT SUPER" becomes "SHIFT
  // SUPER".
  std::ranges::sort(parsed->mods);
  const auto [first, last] = std::ranges::unique(parsed->mods);
  parsed->mods.erase(first, last);
  // ASCII letters only are raised, so "q" and "Q" give one identity.
  std::ranges::transform(parsed->key, parsed->key.begin(), [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  });
  return services::hyprlang_keys(*parsed);
}

std::string action_name(const services::Bind& bind) {
  std::string_view name = bind.dispatcher;
  // A wrapped name such as "HL.Dispatcher(exec)" is looked up as "exec".
  constexpr std::string_view kObject = "HL.Dispatcher(";
  if (name.starts_with(kObject) && name.ends_with(')'))
    name = name.substr(kObject.size(), name.size() - kObject.size() - 1);
  // TRANSLATORS: what a key binding does when its action is a piece of Lua code that the
  // compositor does not show.
  if (name == "__lua" || name.starts_with("function")) return _("Lua code");
  struct Name {
    std::string_view dispatcher;
    const char* text;
  };
  // Hyprland's dispatchers by their names in hyprland.conf and in Lua's hl.dsp.
  static constexpr std::array<Name, 20> kNames = {{
      {"exec", N_("Run a program")},
      {"exec_cmd", N_("Run a program")},
      {"exec_raw", N_("Run a program")},
      {"execr", N_("Run a program")},
      {"killactive", N_("Close the window")},
      {"forcekillactive", N_("Close the window")},
      {"window.close", N_("Close the window")},
      {"window.kill", N_("Close the window")},
      {"workspace", N_("Switch workspace")},
      {"focus", N_("Move the focus")},
      {"movefocus", N_("Move the focus")},
      {"movetoworkspace", N_("Move the window to another workspace")},
      {"movetoworkspacesilent", N_("Move the window to another workspace")},
      {"window.move", N_("Move the window")},
      {"movewindow", N_("Move the window")},
      {"togglefloating", N_("Float or tile the window")},
      {"window.float", N_("Float or tile the window")},
      {"fullscreen", N_("Make the window full screen")},
      {"window.fullscreen", N_("Make the window full screen")},
      {"exit", N_("Quit Hyprland")},
  }};
  // A dispatcher not in the table is shown by its own, untranslated name.
  for (const auto& known : kNames)
    if (known.dispatcher == name) return translate(known.text);
  return std::string(name);
}

std::vector<content::Keybind> merge_keybinds(
    const std::vector<content::Keybind>& exported,
    const std::optional<std::vector<services::Bind>>& live) {
  using Live = content::Keybind::Live;
  // Without a live list the export comes back with its live fields as they were.
  if (!live) return exported;

  // The live bindings by what they bind, in the order first seen.
  struct Group {
    bool temporary = false;
    std::string submap, identity;
    std::vector<const services::Bind*> binds;
    bool matched = false;
  };
  std::vector<Group> groups;
  // The map finds a group by key, while the vector keeps the order of first appearance that the
  // output follows.
  std::map<std::tuple<bool, std::string, std::string>, std::size_t> by_key;
  for (const auto& bind : *live) {
    const bool temporary = temporary_description(bind.description);
    std::string identity = combo_identity(live_combo(bind));
    // The new group's index is its future position, pushed just below only when the key was new.
    auto [it, added] = by_key.try_emplace({temporary, bind.submap, identity}, groups.size());
    if (added) groups.push_back({temporary, bind.submap, std::move(identity), {}, false});
    groups[it->second].binds.push_back(&bind);
  }
  // A lone binding gives an empty list, so bound is filled only when two or more share a
  // combination.
  const auto described = [](const Group& group) {
    std::vector<std::string> all;
    if (group.binds.size() < 2) return all;
    for (const auto* bind : group.binds) all.push_back(live_description(*bind));
    return all;
  };

  std::vector<content::Keybind> out;
  out.reserve(exported.size() + groups.size());
  for (const auto& bind : exported) {
    content::Keybind merged = bind;
    // The export is matched only against non-temporary bindings of the default submap; several
    // exported entries may match, and mark, the same group.
    const auto it = by_key.find({false, std::string(), combo_identity(bind.combo)});
    if (it == by_key.end()) {
      merged.live = Live::Inactive;
    } else {
      merged.live = Live::Active;
      merged.bound = described(groups[it->second]);
      groups[it->second].matched = true;
    }
    out.push_back(std::move(merged));
  }

  // The row's combination is the first binding's; its description the first non-empty one in the
  // group, else the first binding's action name.
  const auto live_only = [&](const Group& group) {
    const services::Bind& first = *group.binds.front();
    content::Keybind row;
    row.combo = live_combo(first);
    row.description = live_description(first);
    for (const auto* bind : group.binds)
      if (!bind->description.empty()) {
        row.description = bind->description;
        break;
      }
    row.live = Live::Only;
    row.bound = described(group);
    row.submap = group.submap;
    row.temporary = group.temporary;
    out.push_back(std::move(row));
  };
  // Only default-submap groups can be matched, so the submap and temporary passes below need not
  // test matched.
  for (const auto& group : groups)
    if (!group.matched && !group.temporary && group.submap.empty()) live_only(group);
  // Submaps in the order each first appears in the live list.
  std::vector<std::string> submaps;
  for (const auto& group : groups)
    if (!group.temporary && !group.submap.empty() && !std::ranges::contains(submaps, group.submap))
      submaps.push_back(group.submap);
  for (const auto& submap : submaps)
    for (const auto& group : groups)
      if (!group.temporary && group.submap == submap) live_only(group);
  for (const auto& group : groups)
    if (group.temporary) live_only(group);
  return out;
}

// Example: super + 1 to super + 0 with "Go to workspace 1" to "Go to workspace 10" make one row,
// "super + 1 … 0" and "Go to workspace 1 … 10".
std::vector<KeybindRow> keybind_rows(const std::vector<content::Keybind>& binds) {
  std::vector<KeybindRow> rows;
  std::size_t i = 0;
  while (i < binds.size()) {
    std::size_t end = i + 1;
    const auto key = digit_key(binds[i].combo);
    std::optional<std::pair<Numbered, Numbered>> pair;
    // A run can only start when the first binding ends in a digit key and its neighbour is alike
    // with one differing number.
    if (key && end < binds.size() && alike(binds[i], binds[end]))
      pair = differing_number(binds[i].description, binds[end].description);
    if (pair) {
      // Every member has the first one's modifiers, and its description with one number
      // changed at the same place.
      while (end < binds.size() && alike(binds[i], binds[end])) {
        const auto next_key = digit_key(binds[end].combo);
        // Each member is compared with the run's first binding, not with its predecessor, so head
        // and tail must stay the first one's.
        const auto next = differing_number(binds[i].description, binds[end].description);
        if (!next_key || next_key->first != key->first || !next ||
            next->first.head != pair->first.head || next->first.tail != pair->first.tail)
          break;
        ++end;
      }
    }
    // A run of two becomes two single rows, the second starting its own search.
    if (pair && end - i >= 3) {
      // The last member passed digit_key and differing_number in the loop, so both optionals hold
      // values.
      const auto last_key = digit_key(binds[end - 1].combo)->second;
      const auto last_number =
          differing_number(binds[i].description, binds[end - 1].description)->second.number;
      const std::string mods =
          key->first.empty() ? std::string() : std::format("{}{}", key->first, kJoin);
      rows.push_back({i, end - i, std::format("{}{} \u2026 {}", mods, key->second, last_key),
                      std::format("{}{} \u2026 {}{}", pair->first.head, pair->first.number,
                                  last_number, pair->first.tail)});
      i = end;
    } else {
      rows.push_back({i, 1, {}, {}});
      ++i;
    }
  }
  return rows;
}

}  // namespace marlguide::ui
