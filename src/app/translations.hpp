#pragma once

#include <filesystem>

// The interface's language: the user's locale and the program's gettext text domain.
namespace marlguide::app {

// Where the compiled translations are read from: the installed locale dir
// ("<prefix>/share/locale"). The environment variable MARLGUIDE_LOCALE_DIR, when set and not
// empty, takes its place, so that tests and `make run` use the .mo files of a build tree
// (<build>/po).
std::filesystem::path locale_dir();

// Takes the locale from the environment (LANG, LC_*, LANGUAGE), binds the program's text domain
// to locale_dir() with UTF-8 texts and makes it the default domain of gettext() and _().
// Called first thing in the process, before any text is looked up; calling it again reads the
// environment afresh.
void setup_translations();

}  // namespace marlguide::app
