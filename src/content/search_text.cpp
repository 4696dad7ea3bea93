/*
 * Folds text for comparison, splits it into words and recognises key combinations, for both
 * indexed content and typed queries. fold_search_text comes first in every path. search_words
 * decodes its output into code points with byte offsets and groups them into words, and
 * indexable_word_list flattens those words. canonical_combo and combos_in_text split the folded
 * text into pieces, map each piece through the key-name table, and rebuild a combination with
 * combo_text in the fixed modifier order.
 */
#include "content/search_text.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "content/text.hpp"

namespace marlguide::content {
namespace {

// g_utf8_normalize returns GLib-allocated memory, which must be released with g_free.
struct GFreeDeleter {
  void operator()(gchar* p) const { g_free(p); }
};

// g_unichar_to_utf8 writes at most six bytes and returns the count, so the buffer needs no
// terminator.
void append_char(std::string& out, gunichar c) {
  char buffer[6];
  out.append(buffer, static_cast<std::size_t>(g_unichar_to_utf8(c, buffer)));
}

// ASCII is tested directly; other code points use GLib's alphanumeric test, so letters and digits
// of any script form words.
bool is_word_char(gunichar c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
  return g_unichar_isalnum(c);
}

// These join two runs into one word only when a word character follows; see search_words.
bool is_joiner(gunichar c) {
  switch (c) {
    case '-':
    case '\'':
    case 0x2010:  // hyphen
    case 0x2011:  // non-breaking hyphen
    case 0x2019:  // right single quotation mark, the typographic apostrophe
      return true;
    default:
      return false;
  }
}

bool is_apostrophe(gunichar c) { return c == '\'' || c == 0x2019; }

// The characters of a folded (valid UTF-8) text and where each begins, with the text's end
// after the last.
struct Characters {
  std::vector<gunichar> chars;
  std::vector<std::size_t> offsets;
};

// offsets has one entry more than chars (the text's end), so offsets[end] is valid for a run that
// ends at the last character. std::min keeps a truncated trailing sequence from stepping past the
// end.
Characters characters(std::string_view text) {
  Characters out;
  out.chars.reserve(text.size());
  out.offsets.reserve(text.size() + 1);
  for (std::size_t pos = 0; pos < text.size();) {
    out.offsets.push_back(pos);
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      out.chars.push_back(byte);
      ++pos;
      continue;
    }
    const char* start = text.data() + pos;
    out.chars.push_back(g_utf8_get_char(start));
    pos = std::min(text.size(), pos + static_cast<std::size_t>(g_utf8_next_char(start) - start));
  }
  out.offsets.push_back(text.size());
  return out;
}

enum class Part { Modifier, Key };

struct KeyName {
  std::string_view name;
  std::string_view canonical;
  Part part;
};

// Other names people give modifiers and keys, folded; a name not listed is taken as it is.
constexpr std::array<KeyName, 26> kKeyNames{{
    {"super", "super", Part::Modifier},   {"win", "super", Part::Modifier},
    {"windows", "super", Part::Modifier}, {"mod4", "super", Part::Modifier},
    {"meta", "super", Part::Modifier},    {"logo", "super", Part::Modifier},
    {"cmd", "super", Part::Modifier},     {"mod", "super", Part::Modifier},
    {"ctrl", "ctrl", Part::Modifier},     {"control", "ctrl", Part::Modifier},
    {"strg", "ctrl", Part::Modifier},     {"ctl", "ctrl", Part::Modifier},
    {"alt", "alt", Part::Modifier},       {"mod1", "alt", Part::Modifier},
    {"shift", "shift", Part::Modifier},   {"umschalt", "shift", Part::Modifier},
    {"enter", "return", Part::Key},       {"esc", "escape", Part::Key},
    {"del", "delete", Part::Key},         {"entf", "delete", Part::Key},
    {"ins", "insert", Part::Key},         {"spacebar", "space", Part::Key},
    {"leertaste", "space", Part::Key},    {"prtsc", "print", Part::Key},
    {"printscreen", "print", Part::Key},  {"druck", "print", Part::Key},
}};

// A modifier's position in this array is its sort key in combo_text.
constexpr std::array<std::string_view, 4> kModifierOrder{"super", "ctrl", "alt", "shift"};

struct KeyToken {
  std::string name;
  Part part;
};

// An unlisted name is returned unchanged as a Key, so "q" is the key "q".
KeyToken key_token(std::string_view folded) {
  for (const auto& known : kKeyNames)
    if (known.name == folded) return {std::string(known.canonical), known.part};
  return {std::string(folded), Part::Key};
}

// The pieces of a text between white space, "+" and the punctuation a question ends with.
std::vector<std::string> key_pieces(std::string_view folded) {
  std::vector<std::string> pieces;
  std::string current;
  const auto flush = [&] {
    if (!current.empty()) pieces.push_back(std::move(current));
    current.clear();
  };
  // "-" splits as well, so "ctrl-alt-del" gives three pieces. "." and ":" do not split, which
  // leaves them for plausible_key to reject.
  for (const char* p = folded.data(); p < folded.data() + folded.size(); p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    if (g_unichar_isspace(c) || c == '+' || c == '-' || c == '?' || c == '!' || c == ',' ||
        c == ';' || c == '"' || c == '(' || c == ')') {
      flush();
    } else {
      append_char(current, c);
    }
  }
  flush();
  return pieces;
}

// Every modifier name here is a canonical one from kKeyNames, so each appears in kModifierOrder.
// Sorting places equal names side by side for unique: "shift", "super", "shift" with "n" gives
// "super+shift+n".
std::string combo_text(std::vector<std::string> modifiers, const std::string& key) {
  std::ranges::sort(modifiers, [](const std::string& a, const std::string& b) {
    return std::ranges::find(kModifierOrder, a) < std::ranges::find(kModifierOrder, b);
  });
  modifiers.erase(std::unique(modifiers.begin(), modifiers.end()), modifiers.end());
  std::string out;
  for (const auto& m : modifiers) out += m + "+";
  return out + key;
}

// A key name is one piece of letters, digits or the few signs keys are named by.
bool plausible_key(std::string_view name) {
  // Rejects empty pieces, pieces longer than 24 bytes, and pieces like "12:30" or "file.txt".
  return !name.empty() && name.size() <= 24 &&
         std::ranges::none_of(name, [](char c) { return c == '.' || c == ':'; });
}

}  // namespace

std::string fold_search_text(std::string_view text) {
  // Most of the content is plain ASCII, which needs no more than lower-casing.
  if (std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80 && c; })) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  // Invalid bytes are replaced first, because normalisation needs valid UTF-8. If normalisation
  // still fails, the text is only lower-cased and keeps its accents.
  const std::string valid = to_valid_utf8(text);
  std::unique_ptr<gchar, GFreeDeleter> decomposed(
      g_utf8_normalize(valid.data(), static_cast<gssize>(valid.size()), G_NORMALIZE_NFKD));
  if (!decomposed) return to_lower(valid);
  std::string out;
  out.reserve(valid.size());
  for (const char* p = decomposed.get(); *p; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    const GUnicodeType type = g_unichar_type(c);
    // NFKD splits "é" into "e" plus a combining accent; dropping marks leaves "e".
    if (type == G_UNICODE_NON_SPACING_MARK || type == G_UNICODE_SPACING_MARK ||
        type == G_UNICODE_ENCLOSING_MARK)
      continue;
    const gunichar lower = g_unichar_tolower(c);
    // ß has no single lower-case change and NFKD leaves it whole, so it is mapped here.
    if (lower == 0xDF) {  // ß
      out += "ss";
      continue;
    }
    append_char(out, lower);
  }
  // The normalised text ends at a NUL; what a NUL hid is not searchable anyway.
  return out;
}

// Characters that are neither word characters nor joiners inside a word are skipped, so they only
// separate words.
std::vector<SearchWord> search_words(std::string_view folded) {
  const Characters decoded = characters(folded);
  const std::vector<gunichar>& chars = decoded.chars;
  const auto text_of = [&](std::size_t begin, std::size_t end) {
    return std::string(
        folded.substr(decoded.offsets[begin], decoded.offsets[end] - decoded.offsets[begin]));
  };
  std::vector<SearchWord> words;
  std::size_t i = 0;
  const std::size_t n = chars.size();
  while (i < n) {
    if (!is_word_char(chars[i])) {
      ++i;
      continue;
    }
    std::vector<std::string> runs;
    while (true) {
      const std::size_t start = i;
      while (i < n && is_word_char(chars[i])) ++i;
      runs.push_back(text_of(start, i));
      // A joiner continues the word only between two runs.
      if (i + 1 < n && is_joiner(chars[i]) && is_word_char(chars[i + 1])) {
        // A possessive "'s" at the end of a word adds nothing to it.
        if (is_apostrophe(chars[i]) && chars[i + 1] == 's' &&
            (i + 2 >= n || !is_word_char(chars[i + 2]))) {
          // "yesterday's" ends as the single run "yesterday"; the "'s" is skipped and never
          // becomes a word.
          i += 2;
          break;
        }
        // The joiner is skipped and the next run is read: "wi-fi" yields the runs "wi" and "fi". A
        // joiner at the end of the text or before a non-word character ends the word, so "x-"
        // gives "x".
        ++i;
        continue;
      }
      break;
    }
    SearchWord word;
    // A single-run word keeps parts empty; a joined one holds the concatenation and its runs.
    if (runs.size() == 1) {
      word.text = std::move(runs.front());
    } else {
      for (const auto& run : runs) word.text += run;
      word.parts = std::move(runs);
    }
    words.push_back(std::move(word));
  }
  return words;
}

// "Wi-Fi router" gives "wifi", "wi", "fi", "router".
std::vector<std::string> indexable_word_list(std::string_view text) {
  std::vector<std::string> out;
  for (auto& word : search_words(fold_search_text(text))) {
    out.push_back(std::move(word.text));
    for (auto& part : word.parts) out.push_back(std::move(part));
  }
  return out;
}

std::optional<std::string> canonical_combo(std::string_view text) {
  std::vector<std::string> modifiers;
  std::optional<std::string> key;
  for (const auto& piece : key_pieces(fold_search_text(text))) {
    // Any piece after the key, modifier or not, rejects the text: "super q now" and "q super" give
    // nothing.
    if (key) return std::nullopt;  // something after the key
    KeyToken token = key_token(piece);
    if (token.part == Part::Modifier)
      modifiers.push_back(std::move(token.name));
    else if (plausible_key(token.name))
      key = std::move(token.name);
    else
      return std::nullopt;
  }
  // "q" alone or "ctrl alt" alone is not a combination.
  if (!key || modifiers.empty()) return std::nullopt;
  return combo_text(std::move(modifiers), *key);
}

// Unlike canonical_combo, words around a combination are allowed, and several combinations may be
// found.
std::vector<std::string> combos_in_text(std::string_view text) {
  const auto pieces = key_pieces(fold_search_text(text));
  std::vector<std::string> found;
  std::vector<std::string> modifiers;
  for (const auto& piece : pieces) {
    KeyToken token = key_token(piece);
    if (token.part == Part::Modifier) {
      modifiers.push_back(std::move(token.name));
      continue;
    }
    // A key without pending modifiers, or an implausible one, clears the modifiers: "ctrl c and
    // ctrl v" gives "ctrl+c" and "ctrl+v", while "and" only clears nothing.
    if (!modifiers.empty() && plausible_key(token.name)) {
      std::string combo = combo_text(modifiers, token.name);
      // A combination that repeats in the question is kept once, at its first place.
      if (std::ranges::find(found, combo) == found.end()) found.push_back(std::move(combo));
    }
    modifiers.clear();
  }
  return found;
}

}  // namespace marlguide::content
