/*
 * Derives the ordered content languages from GLib's language names and the messages locale, and
 * names a file's translation after a tag. content_languages strips each name's codeset, stops at
 * the first C, POSIX or English name, and keeps the names that then pass is_language_tag, each
 * once. The overload without arguments gathers both inputs from the running process.
 */
#include "content/language.hpp"

#include <glib.h>

#include <algorithm>
#include <clocale>

namespace marlguide::content {
namespace {

bool lower(char c) { return c >= 'a' && c <= 'z'; }
bool upper(char c) { return c >= 'A' && c <= 'Z'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// "de_DE.UTF-8@euro" is "de_DE@euro": the codeset runs from the dot to the modifier.
std::string without_codeset(std::string_view name) {
  // A name without a dot comes back unchanged; the modifier is looked for only after the dot.
  const auto dot = name.find('.');
  if (dot == std::string_view::npos) return std::string(name);
  const auto at = name.find('@', dot);
  std::string out(name.substr(0, dot));
  if (at != std::string_view::npos) out += name.substr(at);
  return out;
}

bool is_english(std::string_view tag) {
  // "en", "en_GB" and "en@..." match, but a longer code beginning with those letters, such as
  // "enm", does not.
  return tag == "en" || tag.starts_with("en_") || tag.starts_with("en@");
}

bool is_c_locale(std::string_view locale) {
  return locale == "C" || locale == "POSIX" || locale.starts_with("C.");
}

}  // namespace

bool is_language_tag(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && lower(text[i])) ++i;
  // The language is the run of lower-case letters at the start: "deu" passes, "d" and "dddd" fail.
  if (i < 2 || i > 3) return false;
  if (i < text.size() && text[i] == '_') {
    const std::string_view territory = text.substr(i + 1, 3);
    // Two upper-case letters move the index past "_" and them; three digits move it one further.
    // "es_419" ends at 6 and passes; "de_DEX" stops at 5 and fails the final check, as does
    // "de_D".
    if (territory.size() >= 2 && upper(territory[0]) && upper(territory[1]))
      i += 3;
    else if (territory.size() == 3 && std::ranges::all_of(territory, digit))
      i += 4;
    else
      return false;
  }
  if (i < text.size() && text[i] == '@') {
    const std::string_view modifier = text.substr(i + 1);
    if (modifier.empty() ||
        !std::ranges::all_of(modifier, [](char c) { return lower(c) || digit(c); }))
      return false;
    // A valid modifier runs to the end, so nothing may follow it.
    i = text.size();
  }
  return i == text.size();
}

std::vector<std::string> content_languages(std::span<const std::string> language_names,
                                           std::string_view messages_locale) {
  std::vector<std::string> tags;
  // Checked first: under the C locale the names are not looked at.
  if (is_c_locale(messages_locale)) return tags;
  for (const auto& name : language_names) {
    std::string tag = without_codeset(name);
    // A break, not a skip: "de:en:fr" gives only "de".
    if (tag == "C" || tag == "POSIX" || is_english(tag)) break;
    // "de_DE.UTF-8" and "de_DE" both become "de_DE", which is kept once.
    if (!is_language_tag(tag) || std::ranges::contains(tags, tag)) continue;
    tags.push_back(std::move(tag));
  }
  return tags;
}

std::vector<std::string> content_languages() {
  // A null from setlocale counts as the C locale and gives an empty list.
  const char* messages = std::setlocale(LC_MESSAGES, nullptr);
  std::vector<std::string> names;
  for (const char* const* name = g_get_language_names(); *name; ++name) names.emplace_back(*name);
  return content_languages(names, messages ? messages : "C");
}

std::filesystem::path translation_file(const std::filesystem::path& file,
                                       std::string_view language) {
  // stem and extension split at the last dot, so "a.b.toml" with "de" gives "a.b.de.toml"; a file
  // without an extension gets the tag after a dot.
  std::filesystem::path name = file.stem();
  name += ".";
  name += language;
  name += file.extension();
  return file.parent_path() / name;
}

}  // namespace marlguide::content
