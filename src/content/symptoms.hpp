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

// Symptom identifier (the file's stem) to its nodes in file order.
using SymptomTable = std::map<std::string, std::vector<SymptomNode>, std::less<>>;

struct KnownSymptom {
  std::string_view id;
  std::string_view title;
};

// The symptoms the troubleshooting wizard offers on its first page, in order.
std::span<const KnownSymptom> known_symptoms();

// Parses the text of one symptom file into its nodes.
std::expected<std::vector<SymptomNode>, std::string> parse_symptom_file(std::string_view text);

// One node of a symptom's translation: the id of the node it translates, and its texts. The
// option labels go by position; an option without a label keeps the English one.
struct SymptomNodeTranslation {
  std::string id;
  std::optional<std::string> prompt;
  std::vector<std::optional<std::string>> option_labels;
  std::optional<std::string> fix_description;
  bool operator==(const SymptomNodeTranslation&) const = default;
};

// Parses the text of a symptom translation: [[node]] tables with `id` and, optionally,
// `prompt`, `options = [{label = "..."}, ...]` and `fix = {description = "..."}`. A `goto`,
// `command` or `requires_confirm` in it is ignored: what the questionnaire does stays the
// English file's.
std::expected<std::vector<SymptomNodeTranslation>, std::string> parse_symptom_translation(
    std::string_view text);

// Whether a file of that stem in a symptom folder is a symptom (and not a translation).
bool is_symptom_stem(std::string_view stem);

// Every symptom of the system directory, then of the user directory; a user file replaces the
// system file of the same stem whole. Files that do not parse are reported and skipped. Each
// prompt, option label and fix description is that of the first of `languages` whose
// translation beside the chosen file (in the same folder) translates it, else the file's own.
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
