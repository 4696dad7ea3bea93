#include "ui/modes.hpp"

#include <string>

#include "util/i18n.hpp"

namespace marlguide::ui {

std::optional<std::string_view> mode_class(DisplayMode mode) {
  switch (mode) {
    case DisplayMode::Beginner:
      return "beginner-mode";
    case DisplayMode::Dad:
      return "dad-mode";
    case DisplayMode::Compact:
      return "compact-mode";
    case DisplayMode::Normal:
      break;
  }
  return std::nullopt;
}

std::string mode_label(DisplayMode mode) {
  switch (mode) {
    case DisplayMode::Beginner:
      // TRANSLATORS: a display mode: larger text, and guides in their simpler wording.
      return C_("display mode", "Beginner");
    case DisplayMode::Dad:
      // TRANSLATORS: a display mode for someone who rarely uses a computer (a parent, say):
      // the largest text and buttons, and guides in their simpler wording.
      return C_("display mode", "Dad");
    case DisplayMode::Compact:
      // TRANSLATORS: a display mode with less space around the pages' contents.
      return C_("display mode", "Compact");
    case DisplayMode::Normal:
      break;
  }
  // TRANSLATORS: the default display mode.
  return C_("display mode", "Normal");
}

DisplayMode mode_from_position(unsigned position) {
  return position <= static_cast<unsigned>(DisplayMode::Compact)
             ? static_cast<DisplayMode>(position)
             : DisplayMode::Normal;
}

void apply_display_mode(Gtk::Widget& window, DisplayMode mode) {
  for (auto m : {DisplayMode::Beginner, DisplayMode::Dad, DisplayMode::Compact})
    window.remove_css_class(std::string(*mode_class(m)));
  if (auto cls = mode_class(mode)) window.add_css_class(std::string(*cls));
}

}  // namespace marlguide::ui
