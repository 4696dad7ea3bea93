#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The words the ranked search knows beyond the content: groups of words that mean the same
// and the words a question is wrapped in. They live in "search/synonyms.toml" of each content
// root, and "search/synonyms.<lang>.toml" for one language.
namespace marlguide::content {

struct SynonymGroup {
  std::string language;            // "" for English
  std::vector<std::string> words;  // folded; a phrase keeps its words separated by one space
  bool operator==(const SynonymGroup&) const = default;
};

struct SearchVocabulary {
  std::vector<SynonymGroup> groups;
  std::vector<std::string> stopwords;  // folded
  bool operator==(const SearchVocabulary&) const = default;
};

// Parses one synonyms file: `stopwords`, a list of strings, and `[[group]]` tables, each with
// `words`, a list of strings. Groups of fewer than two words are left out.
std::expected<SearchVocabulary, std::string> parse_search_vocabulary(std::string_view text,
                                                                     std::string_view language);

// The vocabulary of both roots: the English file of the system root, then the user root's,
// then for each language (least wanted first) the system's and the user's file of that
// language. Each file adds to what came before. A file that does not parse is reported as
// "{path} failed to parse: {error}" and left out. Without arguments: both content roots, in
// the user's languages.
SearchVocabulary load_search_vocabulary();
SearchVocabulary load_search_vocabulary(const std::filesystem::path& system_root,
                                        const std::filesystem::path& user_root,
                                        std::span<const std::string> languages);

}  // namespace marlguide::content
