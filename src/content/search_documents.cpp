/*
 * Turns each search item into the weighted text fields, key combinations and snippet text that the
 * ranked search indexes. search_documents dispatches on the kind of item target to one builder per
 * kind. The guide builder parses the guide's markdown blocks into headings, Run labels, key chips
 * and full text; bindings, commands, questionnaires and quick fixes are read from the item itself
 * or from the symptom table. Fields in the shown language carry that language, English copies are
 * added with "" only where they differ from the shown text, and empty texts are never added.
 */
#include "content/search_documents.hpp"

#include <map>
#include <type_traits>
#include <utility>
#include <variant>

#include "content/markdown.hpp"
#include "content/search_text.hpp"
#include "content/text.hpp"
#include "util/i18n.hpp"

namespace marlguide::content {
namespace {

// A snippet is cut from the start of a long text; a huge guide does not make every keystroke
// scan all of it.
constexpr std::size_t kMaxSnippetText = 8192;

// Drops every backtick and each "**" pair, so markup neither splits nor glues words, while a lone
// "*" is kept: "Press **Run** `now`" becomes "Press Run now".
std::string without_markers(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '`') continue;
    if (text[i] == '*' && i + 1 < text.size() && text[i + 1] == '*') {
      ++i;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

// chips keeps every key chip's text in order, duplicates included; add_combo later merges repeated
// combinations.
struct GuideParts {
  std::string headings;
  std::string labels;
  std::string text;  // every line, headings and labels included
  std::vector<std::string> chips;
};

// Joins non-empty lines with "\n", so empty lines leave no blank gap and the result never starts
// or ends with a newline.
void add_line(std::string& to, std::string_view line) {
  if (line.empty()) return;
  if (!to.empty()) to += '\n';
  to += line;
}

// Headings and code blocks are taken whole. Any other block is a run of spans: Text loses its
// markers, a Run button's label goes both to labels and to the line, and a key chip's text goes
// both to chips and to the line. Other span kinds add nothing.
GuideParts guide_parts(std::string_view source) {
  GuideParts parts;
  for (const auto& block : parse_blocks(source)) {
    std::visit(
        [&](const auto& b) {
          using T = std::decay_t<decltype(b)>;
          if constexpr (std::is_same_v<T, Heading>) {
            add_line(parts.headings, b.text);
            add_line(parts.text, b.text);
          } else if constexpr (std::is_same_v<T, CodeBlock>) {
            add_line(parts.text, b.text);
          } else {
            std::string line;
            for (const auto& span : b.spans) {
              if (const auto* text = std::get_if<Text>(&span)) {
                line += without_markers(text->text);
              } else if (const auto* run = std::get_if<RunButton>(&span)) {
                add_line(parts.labels, run->label);
                line += run->label;
              } else if (const auto* chip = std::get_if<KeyChip>(&span)) {
                parts.chips.push_back(chip->text);
                line += chip->text;
              }
            }
            add_line(parts.text, line);
          }
        },
        block);
  }
  return parts;
}

// Gives "a, b, c" for three tags and "" for none, which add_field then skips.
std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) {
    if (!out.empty()) out += ", ";
    out += w;
  }
  return out;
}

// Backs up from the limit to the nearest UTF-8 lead byte (continuation bytes have the top bits
// 10), so a multibyte character is never split. text[end] is in range because the size is above
// the limit here.
std::string cut(std::string text) {
  if (text.size() <= kMaxSnippetText) return text;
  std::size_t end = kMaxSnippetText;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

void add_field(SearchDocument& doc, std::string text, std::uint32_t weight,
               const std::string& language) {
  if (text.empty()) return;
  doc.fields.push_back({std::move(text), weight, language});
}

// A combination already held at an equal or higher weight is not added again, so two "Super+Q"
// chips in one guide count once. A text that is not a single combination adds nothing.
void add_combo(SearchDocument& doc, std::string_view text, std::uint32_t weight) {
  if (auto combo = canonical_combo(text)) {
    for (const auto& known : doc.combos)
      if (known.combo == *combo && known.weight >= weight) return;
    doc.combos.push_back({std::move(*combo), weight});
  }
}

SearchDocument guide_document(const Guide& guide, const std::string& shown) {
  SearchDocument doc;
  const GuideParts parts = guide_parts(guide_text(guide, false));
  add_field(doc, guide.meta.title, kTitleWeight, shown);
  add_field(doc, joined(guide.meta.tags), kTagWeight, shown);
  add_field(doc, parts.headings, kHeadingWeight, shown);
  add_field(doc, parts.labels, kLabelWeight, shown);
  add_field(doc, parts.text, kTextWeight, shown);
  for (const auto& chip : parts.chips) add_combo(doc, chip, kChipComboWeight);
  doc.snippet_text = cut(parts.text);
  // What a translated guide says in English is found too: people search in both.
  if (!shown.empty()) {
    // A copy with its languages cleared is parsed for the English fields. Title, tags and body are
    // compared separately so identical text is not indexed twice.
    Guide english = guide;
    english.languages.clear();
    const GuideParts source = guide_parts(guide_text(english, false));
    if (guide.english_title != guide.meta.title)
      add_field(doc, guide.english_title, kTitleWeight, "");
    if (guide.english_tags != guide.meta.tags)
      add_field(doc, joined(guide.english_tags), kTagWeight, "");
    // When the body text is equal, the headings and labels drawn from it are equal too, so none of
    // the three is added again.
    if (source.text != parts.text) {
      add_field(doc, source.headings, kHeadingWeight, "");
      add_field(doc, source.labels, kLabelWeight, "");
      add_field(doc, source.text, kTextWeight, "");
    }
  }
  return doc;
}

SearchDocument keybind_document(const Keybind& bind, const std::string& shown) {
  SearchDocument doc;
  // The raw combination is indexed both as title text and, through add_combo, as a canonical
  // combination at kOwnComboWeight (20), which outranks the weight 1 of a guide's chip.
  add_field(doc, bind.combo, kTitleWeight, shown);
  add_combo(doc, bind.combo, kOwnComboWeight);
  if (const std::string readable = shown_combo(bind.combo); readable != bind.combo)
    add_field(doc, readable, kTitleWeight, shown);
  add_field(doc, bind.description, kTitleWeight, shown);
  if (!bind.bound.empty()) {
    add_field(doc, bound_note(bind.bound.size()), kLabelWeight, shown);
    std::string each;
    for (const auto& description : bind.bound) add_line(each, description);
    add_field(doc, each, kLabelWeight, shown);
  }
  if (!bind.submap.empty()) add_field(doc, bind.submap, kLabelWeight, "");
  add_field(doc, bind.category, kLabelWeight, shown);
  std::string command;
  // "exec,firefox" gives the command "firefox" (the five characters of "exec," are skipped);
  // otherwise the demo command is used if present. An empty command adds no field and no snippet
  // suffix.
  if (bind.dispatcher && bind.dispatcher->starts_with("exec,"))
    command = bind.dispatcher->substr(5);
  else if (bind.demo_cmd)
    command = *bind.demo_cmd;
  add_field(doc, command, kLabelWeight, "");
  doc.snippet_text = bind.description;
  if (!command.empty()) doc.snippet_text += " \u00B7 " + command;
  return doc;
}

SearchDocument command_document(const CommandEntry& command, const std::string& shown) {
  SearchDocument doc;
  // The name is indexed with language "" whatever the shown language, so it is never stemmed as a
  // translated word.
  add_field(doc, std::string(command.name), kTitleWeight, "");
  const std::string description = translate(command.description);
  add_field(doc, description, kTagWeight, shown);
  // The untranslated description is added only when translation changed it, so English queries
  // still find the command.
  if (description != command.description)
    add_field(doc, std::string(command.description), kTagWeight, "");
  doc.snippet_text = description;
  return doc;
}

SearchDocument symptom_document(const SearchItem& item, const SymptomTable& symptoms,
                                const std::string& shown) {
  SearchDocument doc;
  add_field(doc, item.row_text, kTitleWeight, shown);
  // Only items whose target is a SymptomKey reach this function. An id missing from the table
  // still yields a document holding the row title.
  const auto it = symptoms.find(std::get<SymptomKey>(item.target).id);
  if (it == symptoms.end()) return doc;
  std::string prompts, labels;
  for (const auto& node : it->second) {
    add_line(prompts, node.prompt);
    for (const auto& option : node.options) add_line(labels, option.label);
    // A fix description is grouped with the prompts, so it shares their weight and shows in the
    // snippet.
    if (node.fix) add_line(prompts, node.fix->description);
  }
  add_field(doc, labels, kTextWeight, shown);
  add_field(doc, prompts, kTextWeight, shown);
  doc.snippet_text = cut(prompts);
  return doc;
}

SearchDocument fix_document(const QuickFixEntry& fix, const std::string& shown) {
  SearchDocument doc;
  add_field(doc, fix.label, kTitleWeight, shown);
  add_field(doc, fix.command, kLabelWeight, "");
  doc.snippet_text = fix.command;
  return doc;
}

}  // namespace

std::vector<SearchDocument> search_documents(std::span<const SearchItem> items,
                                             const std::vector<Guide>& guides,
                                             const SymptomTable& symptoms,
                                             std::span<const std::string> languages) {
  // The first language is the shown one; with none, "" means English throughout.
  const std::string shown = languages.empty() ? std::string() : languages.front();
  // The keys view strings inside guides, which outlive this map. try_emplace keeps the first guide
  // when two share a category and id.
  std::map<std::pair<std::string_view, std::string_view>, const Guide*> by_key;
  for (const auto& guide : guides) by_key.try_emplace({guide.category, guide.id}, &guide);

  std::vector<SearchDocument> docs;
  docs.reserve(items.size());
  for (const auto& item : items) {
    docs.push_back(std::visit(
        [&](const auto& target) -> SearchDocument {
          using T = std::decay_t<decltype(target)>;
          if constexpr (std::is_same_v<T, GuideKey>) {
            const auto it = by_key.find({target.category, target.id});
            // A key with no guide yields an empty document, which keeps docs aligned one to one
            // with items.
            if (it == by_key.end()) return {};
            return guide_document(*it->second, shown);
          } else if constexpr (std::is_same_v<T, Keybind>) {
            return keybind_document(target, shown);
          } else if constexpr (std::is_same_v<T, CommandEntry>) {
            return command_document(target, shown);
          } else if constexpr (std::is_same_v<T, SymptomKey>) {
            return symptom_document(item, symptoms, shown);
          } else {
            return fix_document(target, shown);
          }
        },
        item.target));
  }
  return docs;
}

}  // namespace marlguide::content
