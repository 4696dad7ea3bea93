/*
 * Prints the Ask page's answers to a query as JSON Lines. The exact matches come first, drawn from
 * the library's leading exact items. Ranked answers then fill whatever room is left, up to
 * ui::kMaxResults. facts reduces each search target to a kind and an id, and line turns one item
 * into one JSON object.
 */
#include "app/search_command.hpp"

#include <nlohmann/json.hpp>

#include <type_traits>
#include <variant>

#include "content/language.hpp"
#include "content/search_vocabulary.hpp"
#include "ui/ask_view.hpp"

namespace marlguide::app {
namespace {

struct RowFacts {
  const char* kind;
  std::string id;
};

// Each alternative of the target variant maps to a kind and an id; any alternative not named above
// falls to the last branch and is reported as "fix" with its label.
RowFacts facts(const content::SearchTarget& target) {
  return std::visit(
      [](const auto& item) -> RowFacts {
        using T = std::decay_t<decltype(item)>;
        if constexpr (std::is_same_v<T, content::GuideKey>)
          return {"guide", item.category + "/" + item.id};
        else if constexpr (std::is_same_v<T, content::Keybind>)
          return {"keybind", item.combo};
        else if constexpr (std::is_same_v<T, content::CommandEntry>)
          return {"command", std::string(item.name)};
        else if constexpr (std::is_same_v<T, content::SymptomKey>)
          return {"symptom", item.id};
        else
          return {"fix", item.label};
      },
      target);
}

std::string line(const content::SearchItem& item, const std::string& snippet, bool exact) {
  const RowFacts row = facts(item.target);
  const nlohmann::json object = {{"kind", row.kind},
                                 {"title", item.row_text},
                                 {"id", row.id},
                                 {"snippet", snippet},
                                 {"match", exact ? "exact" : "ranked"}};
  // An indent of -1 keeps each object on one line. Invalid UTF-8 in a title or snippet is replaced
  // rather than raising an exception.
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::vector<std::string> search_lines(const content::AnswerLibrary& library,
                                      std::string_view query) {
  const std::span<const content::SearchItem> items(library.items);
  // Only the first library.exact_items entries are searched for text that contains the query.
  const auto exact =
      content::matching_items(items.first(library.exact_items), query, ui::kMaxResults);
  content::RankedAnswers answers;
  // Ranked answers are asked only for the free slots: with 40 allowed and 12 exact hits, at most
  // 28 more. The exact hits are passed along with the request.
  if (library.ranked && exact.size() < ui::kMaxResults)
    answers = library.ranked->answer(query, exact, ui::kMaxResults - exact.size(),
                                     content::ExactSnippets::Cut);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < exact.size(); ++i)
    lines.push_back(line(items[exact[i]],
                         i < answers.exact.size() ? answers.exact[i].snippet : std::string(),
                         true));
  for (const auto& hit : answers.ranked)
    if (hit.position < items.size()) lines.push_back(line(items[hit.position], hit.snippet, false));
  return lines;
}

int print_search(std::string_view query, std::FILE* out) {
  const auto guides = content::load_guides();
  const auto keybinds = content::load_keybinds();
  const auto library = content::build_answer_library(
      guides, keybinds, content::load_symptoms(), content::load_search_vocabulary(),
      content::content_languages(), content::RankedSearch::default_cache_root());
  for (const auto& text : search_lines(library, query)) {
    std::fwrite(text.data(), 1, text.size(), out);
    std::fputc('\n', out);
  }
  // The status is 0 whatever the query finds, including no rows.
  std::fflush(out);
  return 0;
}

}  // namespace marlguide::app
