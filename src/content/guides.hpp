#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The guide library: short articles, one directory each, under the system and user content
// roots.
namespace marlguide::content {

enum class Difficulty : std::uint8_t { Beginner, Intermediate, Advanced };

// One "[translations.<lang>]" table of a "meta.toml": what of the title and tags is translated.
struct GuideTranslation {
  std::optional<std::string> title;
  std::optional<std::vector<std::string>> tags;

  bool operator==(const GuideTranslation&) const = default;
};

// One "meta.toml".
struct GuideMeta {
  std::string title;
  Difficulty difficulty = Difficulty::Beginner;
  std::vector<std::string> tags;
  std::vector<std::string> related;
  std::uint32_t estimated_minutes = 0;
  std::optional<std::string> category;
  // By language tag, as written; `load_guides` puts the chosen ones in `title` and `tags`.
  std::map<std::string, GuideTranslation, std::less<>> translations;

  bool operator==(const GuideMeta&) const = default;
};

struct Guide {
  std::string id;        // the guide directory's name
  std::string category;  // the meta's `category`, else the category directory's name
  GuideMeta meta;
  std::filesystem::path path;  // the guide directory
  // The content languages it was loaded in, best first: its title and tags are chosen by them,
  // and `guide_text` looks for its text in them.
  std::vector<std::string> languages;
  // The meta's own title and tags, before a translation replaced them: the search finds a
  // guide by its English words too.
  std::string english_title;
  std::vector<std::string> english_tags;
};

// Parses the text of a "meta.toml". Its `[translations.<lang>]` tables take `title` (a string)
// and `tags` (a list of strings); a value of another type is an error of the whole file.
std::expected<GuideMeta, std::string> parse_guide_meta(std::string_view text);

// Position of a category in the sidebar: the six known categories first, then all others.
int category_rank(std::string_view category);

// Every guide of both roots: a user guide replaces the system guide with the same category
// and id. Ordered by category rank, then category, then id (byte-wise). A "meta.toml" that
// does not parse is reported and its guide skipped; everything else that cannot be read is
// skipped silently. Title and tags are each those of the first of `languages` (best first)
// whose translation has them, else the English ones. Without arguments: both content roots,
// in the user's languages (`content_languages()`).
std::vector<Guide> load_guides();
std::vector<Guide> load_guides(const std::filesystem::path& system_root,
                               const std::filesystem::path& user_root,
                               std::span<const std::string> languages = {});

// The guide's text: for each of the guide's languages in turn, "content.beginner.<lang>.md"
// (when `beginner` is set) and "content.<lang>.md"; then "content.beginner.md" (when
// `beginner` is set) and "content.md"; the first that can be read, else the empty text.
std::string guide_text(const Guide& guide, bool beginner);

}  // namespace marlguide::content
