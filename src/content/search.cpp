/*
 * Builds the plain search items: a shown title, a lowercased haystack of the words it is found by,
 * and the key of what it opens. `build_search_index` covers guides, key bindings and built-in
 * commands, and `answer_only_items` covers questionnaires and quick fixes. `matching_items` then
 * returns positions in such a list whose haystack contains the query.
 */
#include "content/search.hpp"

#include <glib.h>

#include <algorithm>
#include <format>

#include "content/text.hpp"
#include "util/i18n.hpp"

namespace marlguide::content {

std::vector<SearchItem> build_search_index(const std::vector<Guide>& guides,
                                           const std::vector<Keybind>& keybinds) {
  // Items go in a fixed order, guides then bindings then commands, and the positions returned by
  // `matching_items` index into that order.
  std::vector<SearchItem> index;
  const auto commands = builtin_commands();
  index.reserve(guides.size() + keybinds.size() + commands.size());

  for (const auto& guide : guides) {
    std::string tags;
    for (const auto& tag : guide.meta.tags) {
      if (!tags.empty()) tags += ' ';
      tags += tag;
    }
    // The haystack joins the title and the space-separated tags, so a query matching only a tag
    // still finds the guide.
    index.push_back({guide.meta.title, to_lower(std::format("{} {}", guide.meta.title, tags)),
                     GuideKey{guide.category, guide.id}});
  }
  for (const auto& bind : keybinds) {
    const std::string shown = shown_combo(bind.combo);
    std::string row = std::format("{} \u2014 {}", shown, bind.description);
    // Found by the key's own name too, and by what the compositor's list says of it.
    std::string extra = shown == bind.combo ? std::string() : " " + bind.combo;
    if (!bind.bound.empty()) {
      extra += " " + bound_note(bind.bound.size());
      for (const auto& each : bind.bound) extra += " " + each;
    }
    std::string haystack = to_lower(row + extra);
    index.push_back({std::move(row), std::move(haystack), bind});
  }
  // A command is found by the description the page shows, in the user's language.
  for (const auto& command : commands)
    index.push_back({std::string(command.name),
                     to_lower(std::format("{} {}", command.name, translate(command.description))),
                     command});
  return index;
}

std::string shorten(std::string_view text, std::size_t max_chars) {
  const std::string valid = to_valid_utf8(text);
  // Length is counted in UTF-8 characters, not bytes, so text within `max_chars` comes back whole
  // after validation.
  if (static_cast<std::size_t>(g_utf8_strlen(valid.data(), std::ssize(valid))) <= max_chars)
    return valid;
  const char* cut = g_utf8_offset_to_pointer(valid.data(), static_cast<glong>(max_chars));
  std::string_view head(valid.data(), static_cast<std::size_t>(cut - valid.data()));
  // Back to the last space, unless that leaves too little of the text.
  if (const auto space = head.rfind(' ');
      space != std::string_view::npos && space > head.size() / 2)
    head = head.substr(0, space);
  while (!head.empty() && (head.back() == ' ' || head.back() == ',' || head.back() == '.'))
    head.remove_suffix(1);
  return std::string(head) + "\u2026";
}

std::vector<SearchItem> answer_only_items(const SymptomTable& symptoms) {
  std::vector<SearchItem> items;
  const auto add_symptom = [&](const std::string& id, std::string title) {
    std::string haystack = to_lower(title);
    items.push_back({std::move(title), std::move(haystack), SymptomKey{id}});
  };
  const auto offered = offered_symptoms(symptoms);
  for (const auto& symptom : offered) add_symptom(symptom.id, symptom.title);
  // Questionnaires that the wizard reaches only through others are still answers.
  for (const auto& [id, nodes] : symptoms) {
    const bool titled = std::ranges::contains(offered, id, &OfferedSymptom::id);
    // This skips questionnaires already added with an offered title, and empty ones that have no
    // prompt to title them.
    if (titled || nodes.empty()) continue;
    add_symptom(id, shorten(nodes.front().prompt, 60));
  }
  for (const auto& fix : quick_fixes()) {
    std::string label = translate(fix.name);
    items.push_back({label, to_lower(label), QuickFixEntry{label, fix.command}});
  }
  return items;
}

std::vector<std::size_t> matching_items(std::span<const SearchItem> index, std::string_view query,
                                        std::size_t limit) {
  const std::string needle = to_lower(query);
  std::vector<std::size_t> found;
  // Scanning stops at `limit` and keeps index order without ranking; an empty query is found in
  // every haystack.
  for (std::size_t i = 0; i < index.size() && found.size() < limit; ++i)
    if (index[i].haystack.find(needle) != std::string::npos) found.push_back(i);
  return found;
}

}  // namespace marlguide::content
