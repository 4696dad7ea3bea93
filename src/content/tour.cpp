/*
 * Loads the onboarding tour: it picks the user's tour file when anything exists at its path, else
 * the system one, parses its [[step]] tables into steps, then overlays titles and bodies from the
 * translations beside that file. A file that cannot be read or parsed yields an empty vector, so
 * callers see no error, only no steps.
 */
#include "content/tour.hpp"

#include <algorithm>
#include <system_error>

#include "content/decode.hpp"
#include "content/language.hpp"
#include "content/roots.hpp"
#include "content/text.hpp"
#include "util/message.hpp"

namespace marlguide::content {

namespace fs = std::filesystem;

// Each [[step]] table becomes one Step in file order; only id, title and body are read as required
// strings, and the other fields stay empty when the table lacks them.
std::expected<std::vector<Step>, std::string> parse_tour(std::string_view text) {
  return decode_toml<std::vector<Step>>(text, [](const TomlFields& t) {
    std::vector<Step> steps;
    for (const auto& s : t.table_list("step")) {
      steps.push_back(Step{
          .id = s.string("id"),
          .title = s.string("title"),
          .body = s.string("body"),
          .target_namespace = s.optional_string("target_namespace"),
          .target_window_class = s.optional_string("target_window_class"),
          .launch = s.optional_string("launch"),
          .success_event = s.optional_string("success_event"),
          .success_timeout_seconds = s.optional_u64("success_timeout_seconds"),
          .rebind_combo = s.optional_string("rebind_combo"),
      });
    }
    return steps;
  });
}

std::expected<std::vector<StepTranslation>, std::string> parse_tour_translation(
    std::string_view text) {
  return decode_toml<std::vector<StepTranslation>>(text, [](const TomlFields& t) {
    std::vector<StepTranslation> steps;
    for (const auto& s : t.table_list("step")) {
      steps.push_back(StepTranslation{
          .id = s.string("id"),
          .title = s.optional_string("title"),
          .body = s.optional_string("body"),
      });
    }
    return steps;
  });
}

namespace {

// Overlays the titles and bodies of the translations beside `file`, step by step by id.
void apply_translations(std::vector<Step>& steps, const fs::path& file,
                        std::span<const std::string> languages) {
  for_each_translation(
      file, languages, parse_tour_translation, [&](const std::vector<StepTranslation>& translated) {
        // Steps are matched by id, not position: a step absent from a translation, or an entry
        // without title or body, keeps that text; with duplicate ids std::ranges::find takes the
        // first.
        for (auto& step : steps) {
          const auto it = std::ranges::find(translated, step.id, &StepTranslation::id);
          if (it == translated.end()) continue;
          if (it->title) step.title = *it->title;
          if (it->body) step.body = *it->body;
        }
      });
}

}  // namespace

fs::path tour_file(const fs::path& system_root, const fs::path& user_root) {
  const fs::path user = user_root / "tours/onboarding.toml";
  // With an error code fs::status does not throw, and a failed lookup yields a status that
  // fs::exists reads as false, so the system file is then used.
  std::error_code ec;
  if (fs::exists(fs::status(user, ec))) return user;
  return system_root / "tours/onboarding.toml";
}

std::vector<Step> load_onboarding_tour() {
  return load_tour(tour_file(system_content_dir(), user_content_dir()), content_languages());
}

std::vector<Step> load_tour(const fs::path& file, std::span<const std::string> languages) {
  const auto text = read_utf8_file(file);
  if (!text) return {};
  auto steps = parse_tour(*text);
  if (!steps) {
    report("{} failed to parse: {}", file.native(), steps.error());
    return {};
  }
  // Translations are looked for only when there is a step to receive them.
  if (!steps->empty()) apply_translations(*steps, file, languages);
  return std::move(*steps);
}

}  // namespace marlguide::content
