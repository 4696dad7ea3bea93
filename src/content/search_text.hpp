#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How the ranked search reads text, the same for what is indexed and what is typed: letters
// folded, words split, and key combinations recognised in any of the ways people write them.
namespace marlguide::content {

// The text in the form both sides are compared in: Unicode's simple lower case (the same in
// every locale), accents dropped ("é" is "e", "ä" is "a"), "ß" as "ss", and compatibility
// forms decomposed (the "ﬁ" ligature is "fi"). Invalid UTF-8 is replaced first.
std::string fold_search_text(std::string_view text);

// One word of a folded text. Words are runs of letters and digits; a hyphen or an apostrophe
// between two runs joins them into one word that also keeps its parts: "wi-fi" is "wifi"
// with the parts "wi" and "fi", so that "wi-fi", "wifi" and "wi fi" meet. A possessive "'s"
// is dropped ("yesterday's" is "yesterday").
struct SearchWord {
  std::string text;
  std::vector<std::string> parts;  // empty for a plain word
  bool operator==(const SearchWord&) const = default;
};

// The words of a folded text, in order.
std::vector<SearchWord> search_words(std::string_view folded);

// The folded words of a text as the index holds them: every word, and the parts of each
// joined word after it.
std::vector<std::string> indexable_word_list(std::string_view text);

// A key combination in one spelling for all: the modifiers in a fixed order (super, ctrl,
// alt, shift), then the key, joined with "+": "super + shift + n", "SHIFT+Super+N" and
// "win shift n" are all "super+shift+n". Modifier and key names have their usual other names
// ("win", "mod4", "meta" are super; "control" and "strg" are ctrl; "enter" is return, "esc"
// is escape). Nothing for a text that is not one combination of at least one modifier and
// one key.
std::optional<std::string> canonical_combo(std::string_view text);

// Every combination a typed question contains, canonical: "what does super q do" holds
// "super+q"; "ctrl alt del" holds "ctrl+alt+delete".
std::vector<std::string> combos_in_text(std::string_view text);

}  // namespace marlguide::content
