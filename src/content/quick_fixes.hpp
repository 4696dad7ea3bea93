#pragma once

#include <span>

// The one-click fixes of the Home page, which the search offers too.
namespace marlguide::content {

// One quick fix: its button's label and the shell command it runs.
struct QuickFix {
  const char* name;  // the button's label and the status line's subject, shown translated
  const char* command;
};

std::span<const QuickFix> quick_fixes();

}  // namespace marlguide::content
