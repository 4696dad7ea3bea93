#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "content/search_documents.hpp"
#include "content/search_vocabulary.hpp"

// The ranked search: a full-text index (Xapian) over the search items' documents, queried with
// every word of a question, stemmed, with synonyms, prefixes of the word being typed, spelling
// corrections and key combinations, and ranked with BM25.
namespace marlguide::content {

struct RankedHit {
  std::size_t position = 0;    // the item's position
  std::string snippet_markup;  // one line of its text as Pango markup, the matched words bold
  std::string snippet;         // the same line as plain text
};

struct RankedAnswers {
  std::vector<RankedHit> ranked;  // best first, none of the exact positions
  // With `ExactSnippets::Cut`, a snippet for each of the exact positions, in their order.
  std::vector<RankedHit> exact;
};

// Whether the rows shown above the ranked ones get snippets too: the page shows them as plain
// titles, `--search` prints a snippet for every row.
enum class ExactSnippets { Skip, Cut };

class RankedSearch {
 public:
  // The index for `documents` (one per search item, in item order), the vocabulary's synonyms
  // and these content languages. An index kept under `cache_root` for exactly these is
  // opened; otherwise, or when it cannot be read, a new one is built there and the old ones
  // are removed. Where nothing can be kept, the index lives in a temporary folder for as long
  // as this object. Fails only when no index can be built at all.
  static std::expected<RankedSearch, std::string> open(const std::filesystem::path& cache_root,
                                                       std::vector<SearchDocument> documents,
                                                       const SearchVocabulary& vocabulary,
                                                       std::span<const std::string> languages);

  // The folder under the cache directory where indexes are kept.
  static std::filesystem::path default_cache_root();

  // The ranked answers to `query`: items with every word of it first, then those with some,
  // each group best first; a key combination in the query puts the items bound to it before
  // both. At most `limit`, leaving out `exact` (the rows already shown above them). Never
  // throws; an index that turns out to be damaged is reported once, removed for the next
  // start, and gives no answers.
  RankedAnswers answer(std::string_view query, std::span<const std::size_t> exact,
                       std::size_t limit, ExactSnippets exact_snippets = ExactSnippets::Skip) const;

  // The folder the index was read from.
  const std::filesystem::path& location() const;
  // Whether this index was built now rather than found kept.
  bool built() const;

  struct Impl;

 private:
  explicit RankedSearch(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<Impl> impl_;
};

// Everything Ask searches: the index of guides, bindings and commands (whose first
// `exact_items` items the typed text is looked for in), then the questionnaires and quick fixes,
// and the ranked index over all of them.
struct AnswerLibrary {
  std::vector<SearchItem> items;
  std::size_t exact_items = 0;
  std::optional<RankedSearch> ranked;  // none when no index could be built (reported)
};

// Builds the library over this content; slow (it reads every guide's text and may build the
// index), so the window calls it off the main thread.
AnswerLibrary build_answer_library(const std::vector<Guide>& guides,
                                   const std::vector<Keybind>& keybinds,
                                   const SymptomTable& symptoms, const SearchVocabulary& vocabulary,
                                   std::span<const std::string> languages,
                                   const std::filesystem::path& cache_root);

}  // namespace marlguide::content
