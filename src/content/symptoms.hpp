#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Troubleshooting questionnaires: one TOML file per symptom in "troubleshooting/_symptoms" of
// each content root, and beside it, optionally, its translations: "<symptom>.<lang>.toml".
// A file whose stem ends in a dot and a language tag ("no-sound.de", "no-sound.pt_BR",
// "no-sound.sr@latin"; see `is_language_tag`) is a translation, never a symptom of its own;
// symptom ids therefore hold no dots.
namespace marlguide::content {

struct Fix {
  std::string description;
  std::string command;
  bool requires_confirm = false;
  bool operator==(const Fix&) const = default;
};

struct SymptomOption {
  std::string label;
  std::string go_to;  // the file's `goto`: "node" or "symptom:node"
  bool operator==(const SymptomOption&) const = default;
};

struct SymptomNode {
  std::string id;
  std::string prompt;
  std::vector<SymptomOption> options;
  std::optional<Fix> fix;
  bool operator==(const SymptomNode&) const = default;
};

// Symptom identifier (the file's stem) to its nodes in file order, and the titles that the
// files give. A map with one more member rather than a wrapper, so that the many readers of
// the nodes keep reading it as the map it is.
struct SymptomTable : std::map<std::string, std::vector<SymptomNode>, std::less<>> {
  // Symptom identifier to the title its file gives (translated where a translation gives one);
  // symptoms without a title have no entry.
  std::map<std::string, std::string, std::less<>> titles;
};

struct KnownSymptom {
  std::string_view id;
  std::string_view title;
};

// The symptoms the troubleshooting wizard offers on its first page, in order.
std::span<const KnownSymptom> known_symptoms();

// What one symptom file holds: an optional `title`, the name under which the wizard's first
// page offers it, and its [[node]] tables.
struct SymptomFile {
  std::optional<std::string> title;
  std::vector<SymptomNode> nodes;
  bool operator==(const SymptomFile&) const = default;
};

// Parses the text of one symptom file. A blank title counts as none.
std::expected<SymptomFile, std::string> parse_symptom(std::string_view text);

// Parses the text of one symptom file into its nodes.
std::expected<std::vector<SymptomNode>, std::string> parse_symptom_file(std::string_view text);

struct OfferedSymptom {
  std::string id;
  std::string title;
  bool operator==(const OfferedSymptom&) const = default;
};

// The symptoms the wizard's first page offers, in order: the known symptoms that the table
// has, with their own (translated) titles, then every other symptom whose file gives a title,
// by identifier, which is the files' name order. The others are reached only through gotos.
std::vector<OfferedSymptom> offered_symptoms(const SymptomTable& table);

// One node of a symptom's translation: the id of the node it translates, and its texts. The
// option labels go by position; an option without a label keeps the English one.
struct SymptomNodeTranslation {
  std::string id;
  std::optional<std::string> prompt;
  std::vector<std::optional<std::string>> option_labels;
  std::optional<std::string> fix_description;
  bool operator==(const SymptomNodeTranslation&) const = default;
};

struct SymptomTranslation {
  std::optional<std::string> title;
  std::vector<SymptomNodeTranslation> nodes;
  bool operator==(const SymptomTranslation&) const = default;
};

// Parses the text of a symptom translation: an optional `title`, and [[node]] tables with `id`
// and, optionally, `prompt`, `options = [{label = "..."}, ...]` and
// `fix = {description = "..."}`. A `goto`, `command` or `requires_confirm` in it is ignored:
// what the questionnaire does stays the English file's.
std::expected<SymptomTranslation, std::string> parse_symptom_translation(std::string_view text);

// Whether a file of that stem in a symptom folder is a symptom (and not a translation).
bool is_symptom_stem(std::string_view stem);

// Every symptom of the system directory, then of the user directory; a user file replaces the
// system file of the same stem whole. Files that do not parse are reported and skipped. Each
// title, prompt, option label and fix description is that of the first of `languages` whose
// translation beside the chosen file (in the same folder) translates it, else the file's own.
// A translation gives no title to a symptom whose file has none.
// Without arguments: both content roots, in the user's languages (`content_languages()`).
SymptomTable load_symptoms();
SymptomTable load_symptoms(std::span<const std::filesystem::path> directories,
                           std::span<const std::string> languages = {});

struct GotoTarget {
  std::string symptom;
  std::string node;
  bool operator==(const GotoTarget&) const = default;
};

// Where a `goto` leads from `current`: "node" stays in the current symptom, "symptom:node"
// (split at the first colon) leads elsewhere. The target may not exist; `find_node` tells.
GotoTarget resolve_goto(const SymptomTable& table, std::string_view current,
                        std::string_view go_to);

// The first node of the symptom with that id, or null.
const SymptomNode* find_node(const SymptomTable& table, std::string_view symptom,
                             std::string_view node);

}  // namespace marlguide::content
