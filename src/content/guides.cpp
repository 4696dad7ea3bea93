/*
 * Finds guides in a system content root and then a user root, where each root holds category
 * directories and each of those holds guide directories with a meta.toml. The metadata is decoded,
 * translated titles and tags are applied in order of language preference, and the English ones are
 * kept alongside. Guides are keyed by (category, id), so a user guide replaces a system guide with
 * the same key. The result is sorted by known-category rank, then category name, then id.
 * guide_text later picks a guide's Markdown body by language and beginner preference.
 */
#include "content/guides.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <system_error>
#include <utility>

#include "content/decode.hpp"
#include "content/language.hpp"
#include "content/roots.hpp"
#include "content/text.hpp"
#include "util/message.hpp"

namespace marlguide::content {
namespace {

namespace fs = std::filesystem;

// The only difficulty spellings accepted in meta.toml; any other value is rejected by
// parse_guide_meta.
constexpr std::array<std::pair<std::string_view, Difficulty>, 3> kDifficulties{{
    {"beginner", Difficulty::Beginner},
    {"intermediate", Difficulty::Intermediate},
    {"advanced", Difficulty::Advanced},
}};

// Display order of known categories. category_rank returns a category's index here, and an unknown
// name gets 6, which sorts after all of them.
constexpr std::array<std::string_view, 6> kRankedCategories{
    "getting-started", "daily-use", "customization", "apps", "troubleshooting", "advanced"};

using GuideMap = std::map<std::pair<std::string, std::string>, Guide>;

// Directories directly inside `dir`, following symbolic links; whatever cannot be listed or
// inspected is left out.
std::vector<fs::path> subdirectories(const fs::path& dir) {
  std::vector<fs::path> found;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return found;
  // An error while advancing ends the listing. Entries already found are kept.
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code type_ec;
    // is_directory follows symbolic links. An entry whose type cannot be read is skipped.
    if (it->is_directory(type_ec) && !type_ec) found.push_back(it->path());
  }
  return found;
}

// Puts the title and tags of the first language that translates each into `meta`: the least
// wanted language is applied first and each better one overwrites it.
void choose_translation(GuideMeta& meta, std::span<const std::string> languages) {
  // `languages` runs from most to least wanted, so the loop walks it backwards. Title and tags are
  // chosen separately: with {"de", "fr"}, where only fr has tags, the title comes from de and the
  // tags from fr.
  for (auto language = languages.rbegin(); language != languages.rend(); ++language) {
    const auto it = meta.translations.find(*language);
    if (it == meta.translations.end()) continue;
    if (it->second.title) meta.title = *it->second.title;
    if (it->second.tags) meta.tags = *it->second.tags;
  }
}

void scan_root(const fs::path& root, std::span<const std::string> languages, GuideMap& guides) {
  for (const auto& category_dir : subdirectories(root)) {
    const std::string category_name = to_valid_utf8(category_dir.filename().native());
    for (const auto& guide_dir : subdirectories(category_dir)) {
      // Symptom trees share the content tree but are never guides.
      if (guide_dir.filename() == "_symptoms") continue;
      const fs::path meta_path = guide_dir / "meta.toml";
      const auto text = read_utf8_file(meta_path);
      // An unreadable, missing or non-UTF-8 meta.toml skips the directory without any report.
      if (!text) continue;
      auto meta = parse_guide_meta(*text);
      if (!meta) {
        // The decode error text is dropped; only the file's path is reported.
        report("{} failed to parse, skipping", meta_path.native());
        continue;
      }
      // The English values are copied before choose_translation overwrites them.
      std::string english_title = meta->title;
      std::vector<std::string> english_tags = meta->tags;
      choose_translation(*meta, languages);
      Guide guide{to_valid_utf8(guide_dir.filename().native()),
                  meta->category.value_or(category_name),
                  std::move(*meta),
                  guide_dir,
                  std::vector<std::string>(languages.begin(), languages.end()),
                  std::move(english_title),
                  std::move(english_tags)};
      // The key uses the category from meta.toml when one is given, so a guide can be filed under
      // a category other than its directory's.
      auto key = std::make_pair(guide.category, guide.id);
      // The user root is scanned after the system root, so insert_or_assign lets its guide win
      // over the system one.
      guides.insert_or_assign(std::move(key), std::move(guide));
    }
  }
}

}  // namespace

std::expected<GuideMeta, std::string> parse_guide_meta(std::string_view text) {
  return decode_toml<GuideMeta>(text, [](const TomlFields& t) {
    GuideMeta meta;
    meta.title = t.string("title");
    if (const auto difficulty = t.optional_string("difficulty")) {
      const auto* known = std::ranges::find(kDifficulties, *difficulty,
                                            &std::pair<std::string_view, Difficulty>::first);
      if (known == kDifficulties.end()) {
        t.invalid_value("difficulty",
                        std::format("unknown variant `{}`, expected one of `beginner`, "
                                    "`intermediate`, `advanced`",
                                    *difficulty));
      }
      meta.difficulty = known->second;
    }
    meta.tags = t.string_list("tags");
    meta.related = t.string_list("related");
    // A missing estimated_minutes becomes 0.
    meta.estimated_minutes = t.optional_u32("estimated_minutes").value_or(0);
    meta.category = t.optional_string("category");
    // Each translation may set a title, tags, both or neither. A translation table that is not a
    // table is rejected by table_map.
    for (const auto& [language, fields] : t.table_map("translations")) {
      meta.translations.emplace(language, GuideTranslation{fields.optional_string("title"),
                                                           fields.optional_string_list("tags")});
    }
    return meta;
  });
}

int category_rank(std::string_view category) {
  const auto* it = std::ranges::find(kRankedCategories, category);
  return static_cast<int>(it - kRankedCategories.begin());
}

std::vector<Guide> load_guides() {
  return load_guides(system_content_dir(), user_content_dir(), content_languages());
}

// A root that cannot be listed adds nothing, so either root may be absent.
std::vector<Guide> load_guides(const fs::path& system_root, const fs::path& user_root,
                               std::span<const std::string> languages) {
  GuideMap map;
  scan_root(system_root, languages, map);
  scan_root(user_root, languages, map);
  std::vector<Guide> guides;
  guides.reserve(map.size());
  for (auto& [key, guide] : map) guides.push_back(std::move(guide));
  // Known categories come first in rank order; unknown ones follow, ordered by name.
  std::ranges::stable_sort(guides, [](const Guide& a, const Guide& b) {
    const int ra = category_rank(a.category), rb = category_rank(b.category);
    if (ra != rb) return ra < rb;
    if (a.category != b.category) return a.category < b.category;
    return a.id < b.id;
  });
  return guides;
}

// Tries each language in order, the beginner file before the plain one, then the unsuffixed files.
// For example, with {"de"} and beginner set: content.beginner.de.md, content.de.md,
// content.beginner.md, content.md. A translated plain text therefore wins over an untranslated
// beginner text. If none can be read, the result is empty.
std::string guide_text(const Guide& guide, bool beginner) {
  const auto read = [&](std::string_view name) { return read_utf8_file(guide.path / name); };
  for (const auto& language : guide.languages) {
    if (beginner) {
      if (auto text = read(std::format("content.beginner.{}.md", language)))
        return std::move(*text);
    }
    if (auto text = read(std::format("content.{}.md", language))) return std::move(*text);
  }
  if (beginner) {
    if (auto text = read("content.beginner.md")) return std::move(*text);
  }
  if (auto text = read("content.md")) return std::move(*text);
  return {};
}

}  // namespace marlguide::content
