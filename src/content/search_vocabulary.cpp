/*
 * Loads the synonym groups and stopwords of the ranked search from TOML files in the content
 * roots. Every entry passes through the same folding and word splitting as indexed text, via
 * phrase, so entries and index terms compare equal. load_search_vocabulary appends each file's
 * parsed contents in a fixed order and tags each group with its file's language.
 */
#include "content/search_vocabulary.hpp"

#include "content/decode.hpp"
#include "content/language.hpp"
#include "content/roots.hpp"
#include "content/search_text.hpp"
#include "content/text.hpp"
#include "util/message.hpp"

namespace marlguide::content {
namespace {

namespace fs = std::filesystem;

// A word or phrase in the form the index holds it: folded words separated by single spaces.
std::string phrase(std::string_view text) {
  // "Wi-Fi  Router" becomes "wifi router": joined words appear whole, without their parts, and a
  // text with no words gives "".
  std::string out;
  for (const auto& word : search_words(fold_search_text(text))) {
    if (!out.empty()) out += ' ';
    out += word.text;
  }
  return out;
}

void add_file(const fs::path& path, std::string_view language, SearchVocabulary& into) {
  const auto text = read_utf8_file(path);
  // A missing or unreadable file is skipped without a report; only a parse failure is reported.
  if (!text) return;
  auto parsed = parse_search_vocabulary(*text, language);
  if (!parsed) {
    report("{} failed to parse: {}", path.native(), parsed.error());
    return;
  }
  for (auto& group : parsed->groups) into.groups.push_back(std::move(group));
  for (auto& word : parsed->stopwords) into.stopwords.push_back(std::move(word));
}

}  // namespace

std::expected<SearchVocabulary, std::string> parse_search_vocabulary(std::string_view text,
                                                                     std::string_view language) {
  return decode_toml<SearchVocabulary>(text, [&](const TomlFields& t) {
    SearchVocabulary vocabulary;
    for (const auto& word : t.string_list("stopwords"))
      if (auto folded = phrase(word); !folded.empty()) vocabulary.stopwords.push_back(folded);
    for (const auto& group : t.table_list("group")) {
      SynonymGroup parsed{std::string(language), {}};
      for (const auto& word : group.string_list("words")) {
        auto folded = phrase(word);
        // Empty and repeated phrases are dropped, so the words "Wi-Fi" and "wifi" form a single
        // word, and such a group falls below two words and is left out.
        if (!folded.empty() && std::ranges::find(parsed.words, folded) == parsed.words.end())
          parsed.words.push_back(std::move(folded));
      }
      if (parsed.words.size() >= 2) vocabulary.groups.push_back(std::move(parsed));
    }
    return vocabulary;
  });
}

SearchVocabulary load_search_vocabulary() {
  return load_search_vocabulary(system_content_dir(), user_content_dir(), content_languages());
}

SearchVocabulary load_search_vocabulary(const fs::path& system_root, const fs::path& user_root,
                                        std::span<const std::string> languages) {
  SearchVocabulary vocabulary;
  const fs::path name = fs::path("search") / "synonyms.toml";
  add_file(system_root / name, "", vocabulary);
  add_file(user_root / name, "", vocabulary);
  // languages run from most to least wanted, so reading them in reverse appends the least wanted
  // first.
  for (auto language = languages.rbegin(); language != languages.rend(); ++language) {
    add_file(translation_file(system_root / name, *language), *language, vocabulary);
    add_file(translation_file(user_root / name, *language), *language, vocabulary);
  }
  return vocabulary;
}

}  // namespace marlguide::content
