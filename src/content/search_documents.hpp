#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "content/guides.hpp"
#include "content/keybinds.hpp"
#include "content/search.hpp"

// What the ranked search indexes of each search item: its texts by field, each with the weight
// of that field, and the key combinations it stands for.
namespace marlguide::content {

// The field weights: a word in a title or a binding's key combination counts most, then tags,
// then headings, then Run labels, then the text.
inline constexpr std::uint32_t kTitleWeight = 10;
inline constexpr std::uint32_t kTagWeight = 6;
inline constexpr std::uint32_t kHeadingWeight = 3;
inline constexpr std::uint32_t kLabelWeight = 2;
inline constexpr std::uint32_t kTextWeight = 1;
// A binding's own combination against one a guide merely shows in a key chip.
inline constexpr std::uint32_t kOwnComboWeight = 20;
inline constexpr std::uint32_t kChipComboWeight = 1;

struct SearchField {
  std::string text;
  std::uint32_t weight = kTextWeight;
  std::string language;  // the language its words are stemmed in; "" for English
  bool operator==(const SearchField&) const = default;
};

struct ComboTerm {
  std::string combo;  // canonical (see canonical_combo)
  std::uint32_t weight = kChipComboWeight;
  bool operator==(const ComboTerm&) const = default;
};

struct SearchDocument {
  std::vector<SearchField> fields;
  std::vector<ComboTerm> combos;
  // The plain text a result's one-line snippet is cut from.
  std::string snippet_text;
  bool operator==(const SearchDocument&) const = default;
};

// One document for each item, in the items' order. Guides are read (their plain texts, in the
// shown language and in English) from `guides`; the first of `languages` is the language the
// shown texts are in (none: English).
std::vector<SearchDocument> search_documents(std::span<const SearchItem> items,
                                             const std::vector<Guide>& guides,
                                             const SymptomTable& symptoms,
                                             std::span<const std::string> languages);

}  // namespace marlguide::content
