// What the ranked search does with typed text, over arbitrary bytes: folding is stable and
// gives valid UTF-8, words hold only what they are made of, and a combination found in a text
// reads back as itself.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.hpp"
#include "content/search_text.hpp"
#include "content/search_vocabulary.hpp"
#include "content/text.hpp"

using namespace marlguide;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string folded = content::fold_search_text(text);
  check(content::is_valid_utf8(folded), "folded text is UTF-8");
  check(content::fold_search_text(folded) == folded, "folding twice changes nothing");
  for (const auto& word : content::search_words(folded)) {
    check(!word.text.empty(), "no empty words");
    check(word.text.find(' ') == std::string::npos, "a word has no space");
    std::string joined;
    for (const auto& part : word.parts) joined += part;
    check(word.parts.empty() || joined == word.text, "a joined word is its parts");
    check(word.parts.size() != 1, "a word of one part has none");
  }
  for (const auto& combo : content::combos_in_text(text))
    check(content::canonical_combo(combo) == combo, "a combination reads back as itself");
  if (const auto vocabulary = content::parse_search_vocabulary(text, "")) {
    for (const auto& group : vocabulary->groups) check(group.words.size() >= 2, "groups pair");
  }
  return 0;
}
