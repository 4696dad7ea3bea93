#include "content/ranked_search.hpp"

#include <glib.h>
#include <unistd.h>
#include <xapian.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <format>
#include <numeric>
#include <ranges>
#include <set>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "config/paths.hpp"
#include "content/search_text.hpp"
#include "content/text.hpp"
#include "util/message.hpp"

namespace marlguide::content {
namespace {

namespace fs = std::filesystem;

// Changes whenever what is put into an index changes, so that kept ones are built anew.
constexpr std::string_view kIndexFormat = "marlguide-search-1";
constexpr std::string_view kComboPrefix = "XC";
constexpr std::string_view kFingerprintKey = "marlguide-fingerprint";

// Words of a question beyond these are not looked at; longer words are no words.
constexpr std::size_t kMaxQueryWords = 24;
constexpr std::size_t kMaxWordBytes = 64;
// How many terms a word being typed may stand for.
constexpr Xapian::termcount kMaxPrefixTerms = 40;
constexpr unsigned kSnippetChars = 110;
// How much of an item's text, in lines that hold the question's words, a snippet is cut from.
constexpr std::size_t kSnippetSource = 240;
// A word the index has not got is spelt again with this many edits at most: none for short
// words, one from four letters, two from eight.
unsigned allowed_edits(std::size_t letters) {
  if (letters >= 8) return 2;
  if (letters >= 4) return 1;
  return 0;
}

// Kept indexes nobody opened for this long are removed; so are half-built ones of this age.
constexpr auto kStaleIndexAge = std::chrono::hours(24 * 14);
constexpr auto kStaleBuildAge = std::chrono::minutes(30);

std::string stem_language(std::string_view tag) {
  return std::string(tag.substr(0, tag.find_first_of("_@")));
}

// English, then each content language that Xapian has a stemmer for, once each.
struct Stemmers {
  std::vector<std::pair<std::string, Xapian::Stem>> by_language;

  explicit Stemmers(std::span<const std::string> languages) {
    by_language.emplace_back("", Xapian::Stem("english"));
    for (const auto& tag : languages) {
      const std::string code = stem_language(tag);
      if (std::ranges::any_of(by_language, [&](const auto& s) { return s.first == tag; })) continue;
      try {
        by_language.emplace_back(tag, Xapian::Stem(code));
      } catch (const Xapian::Error&) {
        // No stemmer for this language: its words are matched as they are.
      }
    }
  }

  const Xapian::Stem& for_language(std::string_view tag) const {
    for (const auto& [language, stem] : by_language)
      if (language == tag) return stem;
    return by_language.front().second;
  }
};

std::string fingerprint(const std::vector<SearchDocument>& documents,
                        const SearchVocabulary& vocabulary,
                        std::span<const std::string> languages) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  const auto add = [&](std::string_view text) {
    const std::string framed = std::format("{}:", text.size());
    g_checksum_update(sum, reinterpret_cast<const guchar*>(framed.data()),
                      static_cast<gssize>(framed.size()));
    g_checksum_update(sum, reinterpret_cast<const guchar*>(text.data()),
                      static_cast<gssize>(text.size()));
  };
  add(kIndexFormat);
  add(Xapian::version_string());
  for (const auto& language : languages) add(language);
  add("documents");
  for (const auto& doc : documents) {
    for (const auto& field : doc.fields) {
      add(field.text);
      add(std::to_string(field.weight));
      add(field.language);
    }
    for (const auto& combo : doc.combos) {
      add(combo.combo);
      add(std::to_string(combo.weight));
    }
    add("end");
  }
  add("synonyms");
  for (const auto& group : vocabulary.groups) {
    add(group.language);
    for (const auto& word : group.words) add(word);
    add("end");
  }
  std::string hex = g_checksum_get_string(sum);
  g_checksum_free(sum);
  return hex.substr(0, 32);
}

void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

// Removes kept indexes other than `keep` that nobody has opened for a while, and builds that
// were abandoned.
void remove_stale(const fs::path& root, const fs::path& keep) {
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path() == keep) continue;
    std::error_code time_ec;
    const auto changed = fs::last_write_time(it->path(), time_ec);
    if (time_ec) continue;
    const bool building = it->path().filename().native().find(".tmp-") != std::string::npos;
    if (now - changed >
        (building ? std::chrono::duration_cast<fs::file_time_type::duration>(kStaleBuildAge)
                  : std::chrono::duration_cast<fs::file_time_type::duration>(kStaleIndexAge)))
      remove_quietly(it->path());
  }
}

std::string term(std::string_view prefix, std::string_view word) {
  return std::string(prefix) + std::string(word);
}

void build_index(const fs::path& dir, const std::vector<SearchDocument>& documents,
                 const SearchVocabulary& vocabulary, const Stemmers& stemmers,
                 const std::string& print) {
  Xapian::WritableDatabase db(dir.string(), Xapian::DB_CREATE_OR_OVERWRITE | Xapian::DB_NO_SYNC |
                                                Xapian::DB_BACKEND_GLASS | Xapian::DB_NO_TERMLIST);
  // Every word is indexed as it is and, with a "Z", as its stem in the field's language. The
  // stems are remembered: a library says the same words again and again, and stemming them
  // each time is most of what a build costs.
  using StemCache = std::unordered_map<std::string, std::string>;
  using Word = StemCache::value_type;
  std::map<std::string, StemCache, std::less<>> stems;
  // How many documents have each word, for the spelling dictionary, and a document's words
  // with their weights summed, so that each is added to it once.
  std::unordered_map<const Word*, Xapian::termcount> spellings;
  std::unordered_map<const Word*, Xapian::termcount> weights;
  for (const auto& document : documents) {
    Xapian::Document doc;
    weights.clear();
    for (const auto& field : document.fields) {
      StemCache& known = stems[field.language];
      const Xapian::Stem& stem = stemmers.for_language(field.language);
      for (auto& word : indexable_word_list(field.text)) {
        if (word.size() > kMaxWordBytes) continue;
        auto found = known.find(word);
        if (found == known.end()) {
          std::string stemmed = term("Z", stem(word));
          found = known.emplace(std::move(word), std::move(stemmed)).first;
        }
        weights[&*found] += field.weight;
      }
    }
    for (const auto& [word, weight] : weights) {
      doc.add_term(word->first, weight);
      doc.add_term(word->second, weight);
      ++spellings[word];
    }
    for (const auto& combo : document.combos)
      doc.add_term(term(kComboPrefix, combo.combo), combo.weight);
    db.add_document(doc);
  }
  for (const auto& [word, count] : spellings) db.add_spelling(word->first, count);
  // Every word of a group leads to every other. Single words are found by their stems too, in
  // each language, so that "monitors" reaches "display".
  for (const auto& group : vocabulary.groups) {
    for (const auto& word : group.words) {
      std::set<std::string> keys{word};
      if (word.find(' ') == std::string::npos) {
        for (const auto& [language, stem] : stemmers.by_language)
          keys.insert(term("Z", stem(word)));
        db.add_spelling(word);
      }
      for (const auto& key : keys)
        for (const auto& other : group.words)
          if (other != word) db.add_synonym(key, other);
    }
  }
  db.set_metadata(std::string(kFingerprintKey), print);
  db.commit();
  db.close();
}

// The markup Xapian's snippet gives (HTML-escaped text, matches in <b>) as plain text.
std::string plain_snippet(std::string_view markup) {
  std::string out;
  out.reserve(markup.size());
  for (std::size_t i = 0; i < markup.size();) {
    if (markup.substr(i).starts_with("<b>")) {
      i += 3;
    } else if (markup.substr(i).starts_with("</b>")) {
      i += 4;
    } else if (markup.substr(i).starts_with("&lt;")) {
      out += '<';
      i += 4;
    } else if (markup.substr(i).starts_with("&gt;")) {
      out += '>';
      i += 4;
    } else if (markup.substr(i).starts_with("&amp;")) {
      out += '&';
      i += 5;
    } else if (markup.substr(i).starts_with("&quot;")) {
      out += '"';
      i += 6;
    } else {
      out += markup[i++];
    }
  }
  return out;
}

std::string one_line(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return text;
}

}  // namespace

struct RankedSearch::Impl {
  Xapian::Database db;
  fs::path dir;
  bool temporary = false;
  bool built = false;
  Stemmers stemmers;
  std::size_t snippet_stemmer = 0;
  // Each item's text by lines, as shown and folded.
  struct SnippetText {
    std::vector<std::string> lines;
    std::vector<std::string> folded;
  };
  std::vector<SnippetText> snippet_texts;
  std::unordered_set<std::string> stopwords;
  mutable bool damaged = false;

  explicit Impl(std::span<const std::string> languages) : stemmers(languages) {
    // Snippets are cut in the language the texts are shown in.
    if (!languages.empty())
      for (std::size_t i = 0; i < stemmers.by_language.size(); ++i)
        if (stemmers.by_language[i].first == languages.front()) snippet_stemmer = i;
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() {
    if (temporary) {
      try {
        db.close();
      } catch (const Xapian::Error&) {
      }
      remove_quietly(dir);
    }
  }

  bool has_term(const std::string& t) const { return !t.empty() && db.term_exists(t); }

  bool has_prefix(const std::string& prefix) const {
    return db.allterms_begin(prefix) != db.allterms_end(prefix);
  }

  // The terms a single word stands for: itself and its stem in every language.
  std::vector<std::string> word_terms(const std::string& word) const {
    std::vector<std::string> terms{word};
    for (const auto& [language, stem] : stemmers.by_language) {
      std::string stemmed = term("Z", stem(word));
      if (std::ranges::find(terms, stemmed) == terms.end()) terms.push_back(std::move(stemmed));
    }
    return terms;
  }

  // The words of a phrase that matter: "picture of the screen" is about a picture and a
  // screen, not about "of" and "the".
  std::vector<SearchWord> phrase_words(const std::string& text) const {
    auto words = search_words(text);
    if (!std::ranges::all_of(words,
                             [&](const SearchWord& w) { return stopwords.contains(w.text); }))
      std::erase_if(words, [&](const SearchWord& w) { return stopwords.contains(w.text); });
    return words;
  }

  // A word or a phrase, without synonyms: a phrase needs all its words.
  Xapian::Query plain_query(const std::string& text) const {
    std::vector<Xapian::Query> words;
    for (const auto& word : phrase_words(text)) {
      const auto terms = word_terms(word.text);
      Xapian::Query q(Xapian::Query::OP_SYNONYM, terms.begin(), terms.end());
      if (!word.parts.empty()) {
        std::vector<Xapian::Query> parts;
        for (const auto& part : word.parts) {
          const auto part_terms = word_terms(part);
          parts.emplace_back(Xapian::Query::OP_SYNONYM, part_terms.begin(), part_terms.end());
        }
        q = Xapian::Query(Xapian::Query::OP_OR, q,
                          Xapian::Query(Xapian::Query::OP_AND, parts.begin(), parts.end()));
      }
      words.push_back(std::move(q));
    }
    if (words.empty()) return Xapian::Query();
    return Xapian::Query(Xapian::Query::OP_AND, words.begin(), words.end());
  }

  std::vector<std::string> synonyms_of(const std::vector<std::string>& keys) const {
    std::vector<std::string> found;
    for (const auto& key : keys)
      for (auto it = db.synonyms_begin(key); it != db.synonyms_end(key); ++it)
        if (std::ranges::find(found, *it) == found.end()) found.push_back(*it);
    return found;
  }

  // What the index holds of a word or phrase, its synonyms, and, for the word being typed,
  // the words it begins.
  struct Unit {
    std::string text;                // folded; a phrase's words separated by spaces
    std::vector<std::string> parts;  // of a joined word
    bool partial = false;
    bool stop = false;
  };

  // The query of a unit and whether anything in the index can match it.
  // `needles` receives the folded words and stems an item's text may show the unit by.
  std::pair<Xapian::Query, bool> unit_query(const Unit& unit,
                                            std::vector<std::string>& needles) const {
    const auto add_needles = [&](const std::string& text) {
      for (const auto& word : phrase_words(text)) {
        needles.push_back(word.text);
        for (const auto& [language, stem] : stemmers.by_language)
          needles.push_back(stem(word.text));
      }
    };
    add_needles(unit.text);
    std::vector<Xapian::Query> alternatives;
    Xapian::Query completions;
    bool matches = false;
    const bool phrase = unit.text.find(' ') != std::string::npos;
    std::vector<std::string> keys{unit.text};
    if (!phrase) {
      const auto terms = word_terms(unit.text);
      for (const auto& t : terms) matches = matches || has_term(t);
      alternatives.emplace_back(Xapian::Query::OP_SYNONYM, terms.begin(), terms.end());
      keys = terms;
      if (!unit.parts.empty()) {
        Xapian::Query parts =
            plain_query(std::accumulate(unit.parts.begin(), unit.parts.end(), std::string(),
                                        [](std::string a, const std::string& b) {
                                          return a.empty() ? b : std::move(a) + " " + b;
                                        }));
        alternatives.push_back(parts);
        matches = matches || std::ranges::all_of(unit.parts, [&](const std::string& p) {
                    return std::ranges::any_of(word_terms(p),
                                               [&](const std::string& t) { return has_term(t); });
                  });
      }
      if (unit.partial && has_prefix(unit.text)) {
        completions = Xapian::Query(Xapian::Query::OP_WILDCARD, unit.text, kMaxPrefixTerms,
                                    Xapian::Query::WILDCARD_LIMIT_MOST_FREQUENT);
        matches = true;
      }
    } else {
      alternatives.push_back(plain_query(unit.text));
      matches = true;
    }
    for (const auto& synonym : synonyms_of(keys)) {
      add_needles(synonym);
      alternatives.push_back(plain_query(synonym));
      matches = true;
    }
    // One word however many of its forms and synonyms an item has: a guide that says both
    // "window" and "Fenster" does not outweigh a binding that says one of them.
    Xapian::Query word(Xapian::Query::OP_SYNONYM, alternatives.begin(), alternatives.end());
    // The words the typed beginning may grow into count for less than the word as typed, so
    // that "config" finds the guide tagged config before those that say configuration.
    if (!completions.empty())
      word = Xapian::Query(Xapian::Query::OP_OR, word,
                           Xapian::Query(Xapian::Query::OP_SCALE_WEIGHT, completions, 0.5));
    return {word, matches};
  }

  std::vector<Unit> units_of(std::string_view folded) const {
    auto words = search_words(folded);
    std::erase_if(words, [](const SearchWord& w) { return w.text.size() > kMaxWordBytes; });
    if (words.size() > kMaxQueryWords) words.resize(kMaxQueryWords);
    // The last word is still being typed unless something follows it.
    const bool open_end =
        !folded.empty() && g_unichar_isalnum(g_utf8_get_char(g_utf8_find_prev_char(
                               folded.data(), folded.data() + folded.size())));

    std::vector<Unit> units;
    for (std::size_t i = 0; i < words.size();) {
      // The longest phrase of the vocabulary that starts here.
      std::size_t taken = 0;
      for (std::size_t n = std::min<std::size_t>(4, words.size() - i); n >= 2 && !taken; --n) {
        std::string key;
        for (std::size_t k = i; k < i + n; ++k) key += (key.empty() ? "" : " ") + words[k].text;
        if (db.synonyms_begin(key) != db.synonyms_end(key)) {
          units.push_back({key, {}, false, false});
          taken = n;
        }
      }
      if (taken) {
        i += taken;
        continue;
      }
      const bool last = i + 1 == words.size();
      // Two words that the index knows as one: "wi fi", "key board".
      if (!last) {
        const std::string joined = words[i].text + words[i + 1].text;
        const bool next_partial = open_end && i + 2 == words.size();
        if (words[i].parts.empty() && words[i + 1].parts.empty() &&
            (next_partial ? has_prefix(joined) : has_term(joined))) {
          units.push_back({joined, {words[i].text, words[i + 1].text}, next_partial, false});
          i += 2;
          continue;
        }
      }
      units.push_back({words[i].text, words[i].parts, last && open_end, false});
      ++i;
    }
    // The words a question is wrapped in count only when there is nothing else.
    for (auto& unit : units) unit.stop = stopwords.contains(unit.text);
    if (std::ranges::all_of(units, [](const Unit& u) { return u.stop; }))
      for (auto& unit : units) unit.stop = false;
    std::erase_if(units, [](const Unit& u) { return u.stop; });
    return units;
  }

  // Positions of the documents the query matches, best first.
  // The documents the query matches, best first.
  Xapian::MSet run(const Xapian::Query& query, std::size_t count) const {
    Xapian::Enquire enquire(db);
    enquire.set_query(query);
    enquire.set_weighting_scheme(Xapian::BM25Weight(1.2, 0, 1, 0.5, 0.5));
    return enquire.get_mset(0, static_cast<Xapian::doccount>(count));
  }

  // The lines of an item's text that hold one of the needles, else its first lines: Xapian
  // then cuts the snippet from a few hundred characters instead of the whole text.
  std::string snippet_source(std::size_t position, const std::vector<std::string>& needles) const {
    const SnippetText& text = snippet_texts[position];
    std::string chosen;
    const auto take = [&](std::size_t line) {
      if (!chosen.empty()) chosen += '\n';
      chosen += text.lines[line];
    };
    for (std::size_t line = 0; line < text.lines.size() && chosen.size() < kSnippetSource; ++line)
      if (std::ranges::any_of(needles, [&](const std::string& needle) {
            return text.folded[line].find(needle) != std::string::npos;
          }))
        take(line);
    if (chosen.empty())
      for (std::size_t line = 0; line < text.lines.size() && chosen.size() < kSnippetChars; ++line)
        take(line);
    return chosen;
  }

  RankedHit hit(const Xapian::MSet& terms, std::size_t position,
                const std::vector<std::string>& needles) const {
    RankedHit out;
    out.position = position;
    if (position >= snippet_texts.size() || snippet_texts[position].lines.empty()) return out;
    out.snippet_markup = one_line(terms.snippet(snippet_source(position, needles), kSnippetChars,
                                                stemmers.by_language[snippet_stemmer].second, 0,
                                                "<b>", "</b>", "\u2026"));
    out.snippet = plain_snippet(out.snippet_markup);
    return out;
  }

  RankedAnswers answer(std::string_view query, std::span<const std::size_t> exact,
                       std::size_t limit, ExactSnippets exact_snippets) const {
    RankedAnswers answers;
    const std::string folded = fold_search_text(query.substr(0, 4096));
    std::vector<Xapian::Query> combos;
    for (const auto& combo : combos_in_text(folded))
      if (const auto t = term(kComboPrefix, combo); has_term(t)) combos.emplace_back(t);

    std::vector<Xapian::Query> all;
    std::vector<std::string> needles;
    for (Unit unit : units_of(folded)) {
      auto [q, matches] = unit_query(unit, needles);
      if (!matches && unit.parts.empty() && !unit.text.contains(' ')) {
        const std::size_t letters =
            static_cast<std::size_t>(g_utf8_strlen(unit.text.data(), std::ssize(unit.text)));
        if (const unsigned edits = allowed_edits(letters)) {
          const std::string corrected = db.get_spelling_suggestion(unit.text, edits);
          if (!corrected.empty()) {
            std::tie(q, matches) = unit_query(Unit{corrected, {}, false, false}, needles);
            // Found through a correction: below what was found as typed.
            q = Xapian::Query(Xapian::Query::OP_SCALE_WEIGHT, q, 0.5);
          }
        }
      }
      // A word nothing can match would make every item miss it.
      if (matches) all.push_back(std::move(q));
    }

    std::set<std::size_t> taken(exact.begin(), exact.end());
    const std::size_t want = limit + exact.size();
    const auto collect = [&](const Xapian::MSet& found) {
      for (auto it = found.begin(); it != found.end() && answers.ranked.size() < limit; ++it)
        if (const std::size_t p = *it - 1; taken.insert(p).second)
          answers.ranked.push_back({p, {}, {}});
      return found;
    };
    if (!combos.empty())
      collect(run(Xapian::Query(Xapian::Query::OP_OR, combos.begin(), combos.end()), want));
    // The snippets show the words of the question, its synonyms and corrections in bold: the
    // terms of the query with all of them.
    Xapian::MSet terms;
    if (!all.empty()) {
      if (all.size() > 1)
        collect(run(Xapian::Query(Xapian::Query::OP_AND, all.begin(), all.end()), want));
      terms = collect(run(Xapian::Query(Xapian::Query::OP_OR, all.begin(), all.end()), want));
    } else {
      terms = run(Xapian::Query(), 0);
    }
    // Xapian marks the words of a text as it lower-cases them, with their accents: the words of
    // a question with accents are added to the marking query as typed, so that "Lautstärke"
    // is bold where the text says it.
    std::vector<Xapian::Query> accented;
    for (const auto& word : search_words(to_lower(to_valid_utf8(query.substr(0, 4096))))) {
      if (std::ranges::all_of(word.text,
                              [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        continue;
      const auto forms = word_terms(word.text);
      accented.insert(accented.end(), forms.begin(), forms.end());
    }
    if (!accented.empty()) {
      accented.insert(accented.end(), all.begin(), all.end());
      terms = run(Xapian::Query(Xapian::Query::OP_OR, accented.begin(), accented.end()), 0);
    }
    // Needles of one letter would pick every line.
    std::erase_if(needles, [](const std::string& n) { return n.size() < 2; });
    std::ranges::sort(needles);
    needles.erase(std::unique(needles.begin(), needles.end()), needles.end());
    for (auto& found : answers.ranked) found = hit(terms, found.position, needles);
    if (exact_snippets == ExactSnippets::Cut)
      for (const std::size_t p : exact) answers.exact.push_back(hit(terms, p, needles));
    return answers;
  }
};

fs::path RankedSearch::default_cache_root() {
  if (auto cache = config::cache_dir()) return *cache / "marlguide" / "search";
  return {};
}

std::expected<RankedSearch, std::string> RankedSearch::open(
    const fs::path& cache_root, std::vector<SearchDocument> documents,
    const SearchVocabulary& vocabulary, std::span<const std::string> languages) {
  auto impl = std::make_shared<Impl>(languages);
  const std::string print = fingerprint(documents, vocabulary, languages);
  for (const auto& word : vocabulary.stopwords) impl->stopwords.insert(word);

  const auto kept_matches = [&](const fs::path& dir) {
    try {
      Xapian::Database db(dir.string(), Xapian::DB_OPEN);
      if (db.get_metadata(std::string(kFingerprintKey)) != print ||
          db.get_doccount() != documents.size() || db.get_lastdocid() != documents.size())
        return false;
      impl->db = db;
      return true;
    } catch (const Xapian::Error&) {
      return false;
    }
  };

  std::error_code ec;
  if (!cache_root.empty()) fs::create_directories(cache_root, ec);
  const bool keepable = !cache_root.empty() && !ec && fs::is_directory(cache_root, ec);
  const fs::path kept = keepable ? cache_root / print : fs::path();
  if (keepable && fs::exists(kept, ec) && kept_matches(kept)) {
    // Opened now: not one of the old ones to be removed.
    fs::last_write_time(kept, fs::file_time_type::clock::now(), ec);
    impl->dir = kept;
  } else {
    static std::atomic<unsigned> builds{0};
    fs::path dir;
    if (keepable) {
      if (fs::exists(kept, ec)) remove_quietly(kept);
      dir = cache_root / std::format("{}.tmp-{}-{}", print, getpid(), builds++);
    } else {
      std::string pattern = (fs::temp_directory_path(ec) / "marlguide-search-XXXXXX").string();
      if (!g_mkdtemp(pattern.data())) return std::unexpected("no folder for the search index");
      dir = pattern;
      impl->temporary = true;
    }
    try {
      build_index(dir, documents, vocabulary, impl->stemmers, print);
    } catch (const Xapian::Error& e) {
      remove_quietly(dir);
      return std::unexpected(e.get_description());
    }
    if (keepable) {
      fs::rename(dir, kept, ec);
      // Another process may have put the same index there first: that one is as good.
      if (ec) remove_quietly(dir);
      dir = kept;
      remove_stale(cache_root, kept);
    }
    try {
      impl->db = Xapian::Database(dir.string(), Xapian::DB_OPEN);
    } catch (const Xapian::Error& e) {
      return std::unexpected(e.get_description());
    }
    impl->dir = dir;
    impl->built = true;
  }
  impl->snippet_texts.reserve(documents.size());
  for (const auto& doc : documents) {
    Impl::SnippetText text;
    for (const auto line : std::views::split(std::string_view(doc.snippet_text), '\n')) {
      const std::string_view view(line.begin(), line.end());
      if (trim_white_space(view).empty()) continue;
      text.lines.emplace_back(view);
      text.folded.push_back(fold_search_text(view));
    }
    impl->snippet_texts.push_back(std::move(text));
  }
  return RankedSearch(std::move(impl));
}

RankedAnswers RankedSearch::answer(std::string_view query, std::span<const std::size_t> exact,
                                   std::size_t limit, ExactSnippets exact_snippets) const {
  if (!impl_ || impl_->damaged) return {};
  try {
    return impl_->answer(query, exact, limit, exact_snippets);
  } catch (const Xapian::Error& e) {
    impl_->damaged = true;
    report("the search index {} could not be read ({}); it is made again at the next start",
           impl_->dir.native(), e.get_description());
    if (!impl_->temporary) remove_quietly(impl_->dir);
    return {};
  }
}

const fs::path& RankedSearch::location() const { return impl_->dir; }

bool RankedSearch::built() const { return impl_->built; }

AnswerLibrary build_answer_library(const std::vector<Guide>& guides,
                                   const std::vector<Keybind>& keybinds,
                                   const SymptomTable& symptoms, const SearchVocabulary& vocabulary,
                                   std::span<const std::string> languages,
                                   const fs::path& cache_root) {
  AnswerLibrary library;
  library.items = build_search_index(guides, keybinds);
  library.exact_items = library.items.size();
  for (auto& item : answer_only_items(symptoms)) library.items.push_back(std::move(item));
  auto ranked =
      RankedSearch::open(cache_root, search_documents(library.items, guides, symptoms, languages),
                         vocabulary, languages);
  if (ranked)
    library.ranked = std::move(*ranked);
  else
    report("couldn't build the search index: {}", ranked.error());
  return library;
}

}  // namespace marlguide::content
