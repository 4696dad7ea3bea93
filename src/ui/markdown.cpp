#include "ui/markdown.hpp"

#include <gdkmm/clipboard.h>
#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <sigc++/adaptors/track_obj.h>

#include <format>
#include <string>

#include "content/text.hpp"
#include "services/exec.hpp"
#include "ui/keybind_merge.hpp"
#include "ui/keybind_store.hpp"
#include "util/i18n.hpp"

namespace marlguide::ui {
namespace {

Gtk::Widget* heading(const content::Heading& h) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_markup(std::format("<b><span size='{}'>{}</span></b>",
                                h.level == 1 ? "large" : "medium",
                                Glib::Markup::escape_text(h.text).raw()));
  label->set_xalign(0);
  label->set_wrap(true);
  return label;
}

// Emphasis is markup made from the escaped text; unbalanced markers make markup that GTK
// refuses, and the label then stays empty rather than showing stray tags.
Gtk::Widget* text_label(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_markup(content::span_markup(text));
  label->set_wrap(true);
  label->set_max_width_chars(48);
  label->set_xalign(0);
  return label;
}

Gtk::Widget* run_button(const content::RunButton& run) {
  auto* button = Gtk::make_managed<Gtk::Button>(run.label);
  button->signal_clicked().connect([command = run.command] { services::launch_detached(command); });
  return button;
}

// The chip shows the binding the user really has, as far as the given list knows, and follows
// the store's list from then on: a guide already on screen shows a key bound since.
void show_chip(Gtk::Label& label, const ChipLook& look) {
  label.set_text(look.text);
  if (look.inactive) {
    label.add_css_class("keybind-chip-inactive");
    label.set_tooltip_text(_("Not active in Hyprland right now"));
  } else {
    label.remove_css_class("keybind-chip-inactive");
    label.set_tooltip_text("");
  }
}

Gtk::Widget* key_chip(const content::KeyChip& chip, const std::vector<content::Keybind>& keybinds) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->add_css_class("keybind-chip");
  show_chip(*label, chip_look(keybinds, chip.text));
  KeybindStore& store = keybind_store();
  store.signal_changed().connect(sigc::track_obj(
      [label, text = chip.text, &store] { show_chip(*label, chip_look(*store.current(), text)); },
      *label));
  return label;
}

// The block's lines as they are, in a selectable monospace label that scrolls sideways rather
// than wrapping (a wrapped line of code reads as two), with a button that copies the text.
Gtk::Widget* code_block(const content::CodeBlock& code) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  box->add_css_class("code-block");

  auto* text = Gtk::make_managed<Gtk::Label>(code.text);
  text->add_css_class("code-text");
  text->set_selectable(true);
  text->set_xalign(0);
  text->set_yalign(0);
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::PolicyType::AUTOMATIC, Gtk::PolicyType::NEVER);
  scroller->set_propagate_natural_height(true);
  scroller->set_hexpand(true);
  scroller->set_child(*text);
  box->append(*scroller);

  auto* copy = Gtk::make_managed<Gtk::Button>(_("Copy"));
  copy->set_valign(Gtk::Align::START);
  copy->set_tooltip_text(_("Copy to the clipboard"));
  copy->signal_clicked().connect([copy, code_text = code.text] {
    copy->get_clipboard()->set_text(code_text);
    copy->set_label(_("Copied"));
    // Back to "Copy" after a moment, unless the page went away meanwhile.
    Glib::signal_timeout().connect_seconds_once(
        sigc::track_obj([copy] { copy->set_label(_("Copy")); }, *copy), 2);
  });
  box->append(*copy);
  return box;
}

}  // namespace

ChipLook chip_look(const std::vector<content::Keybind>& keybinds, std::string_view text) {
  using Live = content::Keybind::Live;
  const std::string wanted = combo_identity(text);
  const content::Keybind* found = nullptr;
  bool live_known = false;
  for (const auto& bind : keybinds) {
    live_known = live_known || bind.live != Live::Unknown;
    // The user's own binding: not one this program made for a while on the same keys.
    if (!found && !bind.temporary && combo_identity(bind.combo) == wanted) found = &bind;
  }
  if (!found) return {std::string(text), live_known};
  return {shown_combo(found->combo), found->live == Live::Inactive};
}

Gtk::Box* render_line(const std::vector<content::Span>& spans,
                      const std::vector<content::Keybind>& keybinds) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
  for (const auto& span : spans) {
    if (const auto* text = std::get_if<content::Text>(&span)) {
      if (content::trim_white_space(text->text).empty()) continue;
      row->append(*text_label(text->text));
    } else if (const auto* run = std::get_if<content::RunButton>(&span)) {
      row->append(*run_button(*run));
    } else {
      row->append(*key_chip(std::get<content::KeyChip>(span), keybinds));
    }
  }
  return row;
}

Gtk::Box* render_blocks(const std::vector<content::Block>& blocks,
                        const std::vector<content::Keybind>& keybinds) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
  for (const auto& block : blocks) {
    if (const auto* h = std::get_if<content::Heading>(&block)) {
      box->append(*heading(*h));
    } else if (const auto* p = std::get_if<content::Paragraph>(&block)) {
      box->append(*render_line(p->spans, keybinds));
    } else if (const auto* code = std::get_if<content::CodeBlock>(&block)) {
      box->append(*code_block(*code));
    } else {
      auto* bullet = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
      bullet->append(*Gtk::make_managed<Gtk::Label>("•"));
      bullet->append(*render_line(std::get<content::Bullet>(block).spans, keybinds));
      box->append(*bullet);
    }
  }
  return box;
}

}  // namespace marlguide::ui
