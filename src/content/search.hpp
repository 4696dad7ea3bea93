#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "content/commands.hpp"
#include "content/guides.hpp"
#include "content/keybinds.hpp"
#include "content/quick_fixes.hpp"
#include "content/symptoms.hpp"

// The search over everything the help centre knows: guides, the user's key bindings and the
// built-in commands, in one list whose order is also the order of the results.
namespace marlguide::content {

// A guide is found again by its key, so the index does not point into the guide list.
struct GuideKey {
  std::string category;
  std::string id;
  bool operator==(const GuideKey&) const = default;
};

// A troubleshooting questionnaire, by its symptom's id.
struct SymptomKey {
  std::string id;
  bool operator==(const SymptomKey&) const = default;
};

// A quick fix of the Home page: its label as shown and the command it runs.
struct QuickFixEntry {
  std::string label;
  std::string command;
  bool operator==(const QuickFixEntry&) const = default;
};

using SearchTarget = std::variant<GuideKey, Keybind, CommandEntry, SymptomKey, QuickFixEntry>;

struct SearchItem {
  std::string row_text;
  std::string haystack;  // lower-cased once, so typing never lower-cases the items
  SearchTarget target;
};

// Guides in list order, then bindings, then the built-in commands.
std::vector<SearchItem> build_search_index(const std::vector<Guide>& guides,
                                           const std::vector<Keybind>& keybinds);

// The items that only the ranked search finds, to be put after the index: the questionnaires
// (those of the troubleshooting wizard's first page in its order, then the others by id),
// then the quick fixes. A questionnaire's row is its title on the wizard's first page, else
// its first prompt, shortened.
std::vector<SearchItem> answer_only_items(const SymptomTable& symptoms);

// A text cut to at most `max_chars` characters at a word boundary, with "…" when cut.
std::string shorten(std::string_view text, std::size_t max_chars);

// Positions of the first `limit` items whose haystack contains the lower-cased query, in index
// order. The query is taken as typed: its spaces are part of what is searched for.
std::vector<std::size_t> matching_items(std::span<const SearchItem> index, std::string_view query,
                                        std::size_t limit);

}  // namespace marlguide::content
