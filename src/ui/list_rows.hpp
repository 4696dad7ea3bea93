#pragma once

// The small pieces the pages' lists build their rows of.

#include <gtkmm/label.h>

#include <string>

namespace marlguide::ui {

// A managed label that starts at the left and wraps.
inline Gtk::Label* wrapped_label(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->set_wrap(true);
  return label;
}

// The space around a row's content.
inline void set_row_margins(Gtk::Widget& widget) {
  widget.set_margin_top(6);
  widget.set_margin_bottom(6);
  widget.set_margin_start(8);
  widget.set_margin_end(8);
}

}  // namespace marlguide::ui
