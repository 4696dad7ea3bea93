#pragma once

// Texts the interface shows, looked up in the user's language: GLib's _(), N_(), C_() and
// NC_() (the text domain is bound once at start-up, see app/translations.hpp), and two helpers
// for texts that are not literals at the call.

#include <glib/gi18n.h>

#include <format>
#include <string>
#include <string_view>

namespace marlguide {

// The translation of a text marked with N_() where it was written (a table entry, say).
inline std::string translate(std::string_view msgid) {
  const std::string id(msgid);
  return gettext(id.c_str());
}

// Formats the translation of `msgid` (marked with N_() at the call) with std::format's
// placeholders. A translation whose placeholders std::format cannot read gives the English
// text instead of an exception in the middle of a signal handler.
template <typename... Args>
std::string format_translated(const char* msgid, const Args&... args) {
  try {
    return std::vformat(gettext(msgid), std::make_format_args(args...));
  } catch (const std::format_error&) {
    return std::vformat(msgid, std::make_format_args(args...));
  }
}

}  // namespace marlguide
