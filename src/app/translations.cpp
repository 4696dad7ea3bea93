#include "app/translations.hpp"

#include <libintl.h>

#include <clocale>
#include <cstdlib>

#include "marlguide_locale.hpp"

namespace marlguide::app {

std::filesystem::path locale_dir() {
  if (const char* dir = std::getenv("MARLGUIDE_LOCALE_DIR"); dir && *dir) return dir;
  return LOCALEDIR;
}

void setup_translations() {
  // A locale the system lacks leaves the C locale in place, and the texts in English.
  std::setlocale(LC_ALL, "");
  bindtextdomain(GETTEXT_PACKAGE, locale_dir().c_str());
  bind_textdomain_codeset(GETTEXT_PACKAGE, "UTF-8");
  textdomain(GETTEXT_PACKAGE);
}

}  // namespace marlguide::app
