#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "content/text.hpp"
#include "util/message.hpp"

// The languages the content is shown in: the user's, best first, as the tags that the names of
// translated content files use ("content.de.md", "onboarding.pt_BR.toml",
// "no-sound.sr@latin.toml"). English is the source text and never appears: it is what every item
// falls back to.
namespace marlguide::content {

// Whether `text` has the shape of a tag: a language of two or three lower-case ASCII letters,
// then optionally "_" and a territory (two upper-case letters or three digits), then optionally
// "@" and a modifier of lower-case letters and digits: "de", "de_DE", "es_419", "sr@latin".
bool is_language_tag(std::string_view text);

// The content languages from GLib's language names (as `g_get_language_names()` gives them,
// best first) and the messages locale (as `setlocale(LC_MESSAGES, nullptr)` gives it). Each
// name loses its codeset ("de_DE.UTF-8" is "de_DE"); names that then are no tag, or a tag seen
// before, are left out. The list ends before "C", "POSIX" and the first English name ("en",
// "en_GB", ...), so that LANGUAGE=en:de shows English. Under the C or POSIX messages locale
// (C.UTF-8 included) the list is empty: gettext shows the interface in English there whatever
// LANGUAGE says, and the content follows the interface.
std::vector<std::string> content_languages(std::span<const std::string> language_names,
                                           std::string_view messages_locale);

// The same for this process, as it is now.
std::vector<std::string> content_languages();

// The translation of a content file into `language`, beside it: "tours/onboarding.toml" and
// "de" give "tours/onboarding.de.toml".
std::filesystem::path translation_file(const std::filesystem::path& file,
                                       std::string_view language);

// Reads the translations of `file` into `languages` that exist beside it, parses each with
// `parse` (text -> std::expected<T, std::string>) and hands what it gives to `use`. The least
// wanted language comes first, so a `use` that overwrites the texts it finds leaves each text
// in the best language that has it. A translation that does not parse is reported in the form
// "{path} failed to parse: {error}" and left out.
template <typename Parse, typename Use>
void for_each_translation(const std::filesystem::path& file, std::span<const std::string> languages,
                          Parse parse, Use use) {
  for (auto language = languages.rbegin(); language != languages.rend(); ++language) {
    const std::filesystem::path path = translation_file(file, *language);
    const auto text = read_utf8_file(path);
    if (!text) continue;
    const auto translated = parse(*text);
    if (!translated) {
      report("{} failed to parse: {}", path.native(), translated.error());
      continue;
    }
    use(*translated);
  }
}

}  // namespace marlguide::content
