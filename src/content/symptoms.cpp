/*
 * Reads troubleshooting questionnaires from TOML files, one symptom per file, into a table of
 * nodes keyed by the file's stem, with optional titles. load_symptoms reads the directories in
 * order, so a later directory replaces an earlier one's symptom; it records each symptom's winning
 * file and only afterwards overlays the translations beside those files. offered_symptoms lists
 * the symptoms the wizard's first page shows, and resolve_goto with find_node follows an option's
 * "goto" to its node.
 */
#include "content/symptoms.hpp"

#include <algorithm>
#include <array>
#include <system_error>

#include "content/decode.hpp"
#include "content/language.hpp"
#include "content/roots.hpp"
#include "content/text.hpp"
#include "util/i18n.hpp"
#include "util/message.hpp"

namespace marlguide::content {
namespace {

namespace fs = std::filesystem;

// N_ only marks the titles for translation; offered_symptoms translates them when listing.
constexpr std::array<KnownSymptom, 2> kKnownSymptoms{{
    {"no-sound", N_("No sound")},
    {"wifi-wont-connect", N_("Wi-Fi won't connect")},
}};

SymptomNode decode_node(const TomlFields& t) {
  SymptomNode node;
  node.id = t.string("id");
  node.prompt = t.string("prompt");
  for (const auto& option : t.table_list("options"))
    node.options.push_back(SymptomOption{option.string("label"), option.string("goto")});
  // A fix without requires_confirm runs without confirmation.
  if (const auto fix = t.optional_table("fix")) {
    node.fix = Fix{fix->string("description"), fix->string("command"),
                   fix->optional_bool("requires_confirm").value_or(false)};
  }
  return node;
}

// The file each symptom of the table was read from.
using SymptomFiles = std::map<std::string, fs::path, std::less<>>;

// A title made only of white space counts as no title.
std::optional<std::string> title_of(const TomlFields& t) {
  auto title = t.optional_string("title");
  if (title && trim_white_space(*title).empty()) title.reset();
  return title;
}

void load_directory(const fs::path& dir, SymptomTable& table, SymptomFiles& files) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  // An unreadable directory leaves the table unchanged; an error while iterating stops the rest of
  // that directory.
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path& path = it->path();
    if (path.extension() != ".toml") continue;
    const std::string stem = path.stem().native();
    // "no-sound.de.toml" has the stem "no-sound.de", a translation rather than a symptom, so it is
    // skipped.
    if (!is_valid_utf8(stem) || !is_symptom_stem(stem)) continue;
    const auto text = read_utf8_file(path);
    if (!text) continue;
    auto symptom = parse_symptom(*text);
    if (!symptom) {
      report("{} failed to parse: {}", path.native(), symptom.error());
      continue;
    }
    // A later directory replaces the whole symptom; erasing the title keeps an earlier file's
    // title from outliving the nodes it belonged to.
    table.insert_or_assign(stem, std::move(symptom->nodes));
    if (symptom->title)
      table.titles.insert_or_assign(stem, std::move(*symptom->title));
    else
      table.titles.erase(stem);
    // Translations are looked for beside this winning file only.
    files.insert_or_assign(stem, path);
  }
}

// Overlays the prompts, answer labels (by position) and fix descriptions of the translations
// beside `file`, node by node by id.
void apply_translations(SymptomTable& table, const std::string& symptom, const fs::path& file,
                        std::span<const std::string> languages) {
  // files only holds loaded symptoms, so this finds an existing entry.
  auto& nodes = table[symptom];
  const auto title = table.titles.find(symptom);
  for_each_translation(
      file, languages, parse_symptom_translation, [&](const SymptomTranslation& translation) {
        // A translated title replaces only a title the symptom already has.
        if (title != table.titles.end() && translation.title) title->second = *translation.title;
        const auto& translated = translation.nodes;
        for (auto& node : nodes) {
          const auto it = std::ranges::find(translated, node.id, &SymptomNodeTranslation::id);
          if (it == translated.end()) continue;
          if (it->prompt) node.prompt = *it->prompt;
          // Labels are matched by position: extra translated labels are ignored, and an absent
          // label keeps the original.
          for (std::size_t o = 0; o < node.options.size() && o < it->option_labels.size(); ++o)
            if (it->option_labels[o]) node.options[o].label = *it->option_labels[o];
          if (node.fix && it->fix_description) node.fix->description = *it->fix_description;
        }
      });
}

}  // namespace

std::span<const KnownSymptom> known_symptoms() { return kKnownSymptoms; }

std::expected<SymptomFile, std::string> parse_symptom(std::string_view text) {
  return decode_toml<SymptomFile>(text, [](const TomlFields& t) {
    SymptomFile file;
    file.title = title_of(t);
    for (const auto& node : t.table_list("node")) file.nodes.push_back(decode_node(node));
    return file;
  });
}

std::expected<std::vector<SymptomNode>, std::string> parse_symptom_file(std::string_view text) {
  return parse_symptom(text).transform([](SymptomFile&& file) { return std::move(file.nodes); });
}

std::vector<OfferedSymptom> offered_symptoms(const SymptomTable& table) {
  std::vector<OfferedSymptom> offered;
  // Known symptoms come first, in kKnownSymptoms order with translated titles, and only if a file
  // for them was loaded.
  for (const auto& known : known_symptoms())
    if (table.contains(known.id))
      offered.push_back({std::string(known.id), translate(known.title)});
  for (const auto& [id, title] : table.titles) {
    const bool known =
        std::ranges::any_of(known_symptoms(), [&](const KnownSymptom& k) { return k.id == id; });
    // Other symptoms are offered only if titled; an untitled symptom that is not known is never
    // offered.
    if (!known && table.contains(id)) offered.push_back({id, title});
  }
  return offered;
}

std::expected<SymptomTranslation, std::string> parse_symptom_translation(std::string_view text) {
  return decode_toml<SymptomTranslation>(text, [](const TomlFields& t) {
    SymptomTranslation translation_file;
    translation_file.title = title_of(t);
    auto& nodes = translation_file.nodes;
    for (const auto& node : t.table_list("node")) {
      SymptomNodeTranslation translation;
      translation.id = node.string("id");
      translation.prompt = node.optional_string("prompt");
      for (const auto& option : node.table_list("options"))
        translation.option_labels.push_back(option.optional_string("label"));
      if (const auto fix = node.optional_table("fix"))
        translation.fix_description = fix->optional_string("description");
      nodes.push_back(std::move(translation));
    }
    return translation_file;
  });
}

bool is_symptom_stem(std::string_view stem) {
  const auto dot = stem.rfind('.');
  // "no-sound" has no dot and is a stem; for "no-sound.de", "de" is checked as a language tag.
  return dot == std::string_view::npos || !is_language_tag(stem.substr(dot + 1));
}

SymptomTable load_symptoms() {
  const std::array<fs::path, 2> dirs{system_content_dir() / "troubleshooting/_symptoms",
                                     user_content_dir() / "troubleshooting/_symptoms"};
  return load_symptoms(dirs, content_languages());
}

SymptomTable load_symptoms(std::span<const fs::path> directories,
                           std::span<const std::string> languages) {
  SymptomTable table;
  SymptomFiles files;
  for (const auto& dir : directories) load_directory(dir, table, files);
  // Translations are applied once all directories are read, so they overlay the final nodes.
  if (!languages.empty()) {
    for (const auto& [symptom, file] : files) apply_translations(table, symptom, file, languages);
  }
  return table;
}

// The split is at the first colon: from "no-sound", "wifi:start" gives {"wifi", "start"} and
// "check-cable" gives {"no-sound", "check-cable"}. The table is not consulted.
GotoTarget resolve_goto(const SymptomTable&, std::string_view current, std::string_view go_to) {
  const auto colon = go_to.find(':');
  if (colon == std::string_view::npos) return {std::string(current), std::string(go_to)};
  return {std::string(go_to.substr(0, colon)), std::string(go_to.substr(colon + 1))};
}

// Returns the first node with the id, as a pointer into the table that is valid only while the
// table is unchanged.
const SymptomNode* find_node(const SymptomTable& table, std::string_view symptom,
                             std::string_view node) {
  const auto it = table.find(symptom);
  if (it == table.end()) return nullptr;
  for (const auto& n : it->second)
    if (n.id == node) return &n;
  return nullptr;
}

}  // namespace marlguide::content
