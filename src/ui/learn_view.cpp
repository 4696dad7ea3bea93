#include "ui/learn_view.hpp"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/listboxrow.h>
#include <gtkmm/stack.h>

#include <algorithm>
#include <format>
#include <map>
#include <memory>
#include <optional>

#include "content/markdown.hpp"
#include "content/text.hpp"
#include "ui/markdown.hpp"
#include "ui/object_ref.hpp"
#include "util/i18n.hpp"

namespace marlguide::ui {
namespace {

std::string upper_first(std::string_view piece) {
  if (piece.empty()) return {};
  // The first character is one UTF-8 sequence: a lead byte and its continuation bytes.
  std::size_t end = 1;
  while (end < piece.size() && (static_cast<unsigned char>(piece[end]) & 0xC0) == 0x80) ++end;
  return content::to_upper(piece.substr(0, end)) + std::string(piece.substr(end));
}

Gtk::ListBoxRow* section_row(std::string_view category) {
  auto* label = Gtk::make_managed<Gtk::Label>(section_title(category));
  label->add_css_class("section-header");
  label->set_xalign(0);
  auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
  row->set_selectable(false);
  row->set_activatable(false);
  row->set_child(*label);
  return row;
}

Gtk::ListBoxRow* guide_row(const content::Guide& guide, const std::string& name) {
  auto* label = Gtk::make_managed<Gtk::Label>(guide.meta.title);
  label->set_xalign(0);
  // A long title wraps between words inside the narrow sidebar instead of being cut off.
  label->set_wrap(true);
  label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
  label->set_max_width_chars(1);
  label->set_hexpand(true);
  label->set_margin_top(4);
  label->set_margin_bottom(4);
  label->set_margin_start(8);
  auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
  row->set_name(name);
  row->set_child(*label);
  return row;
}

}  // namespace

std::string section_title(std::string_view category) {
  // The categories the program ships have headings a translation can give; any other folder
  // name is made a heading word by word.
  static constexpr std::pair<std::string_view, const char*> kKnown[] = {
      {"getting-started", N_("Getting Started")}, {"daily-use", N_("Daily Use")},
      {"customization", N_("Customization")},     {"apps", N_("Apps")},
      {"troubleshooting", N_("Troubleshooting")}, {"advanced", N_("Advanced")},
  };
  for (const auto& [name, heading] : kKnown) {
    if (name == category) return translate(heading);
  }
  std::string title;
  while (true) {
    const auto dash = category.find('-');
    title += upper_first(category.substr(0, dash));
    if (dash == std::string_view::npos) break;
    title += ' ';
    category.remove_prefix(dash + 1);
  }
  return title;
}

std::string page_name(const content::Guide& guide) {
  return std::format("{}/{}", guide.category, guide.id);
}

namespace {

// The guides whose pages are still to be built, by page name, and what building them needs.
struct LazyPages {
  std::map<std::string, content::Guide> guides;
  bool beginner = false;
  KeybindSource keybinds;

  // Fills the visible page's holder if it is still empty.
  void build(Gtk::Stack& stack) {
    const auto name = stack.get_visible_child_name();
    const auto it = guides.find(name);
    if (it == guides.end()) return;
    if (auto* holder = dynamic_cast<Gtk::Box*>(stack.get_visible_child()))
      holder->append(*guide_page(it->second, beginner, *keybinds()));
    guides.erase(it);
  }
};

}  // namespace

Gtk::ScrolledWindow* guide_page(const content::Guide& guide, bool beginner,
                                const std::vector<content::Keybind>& keybinds) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
  box->add_css_class("view-content");
  auto* title = Gtk::make_managed<Gtk::Label>(guide.meta.title);
  title->add_css_class("page-title");
  title->set_xalign(0);
  box->append(*title);
  const auto blocks = content::parse_blocks(content::guide_text(guide, beginner));
  box->append(*render_blocks(blocks, keybinds));

  auto* scrolled = Gtk::make_managed<Gtk::ScrolledWindow>();
  scrolled->set_child(*box);
  scrolled->set_vexpand(true);
  scrolled->set_hexpand(true);
  return scrolled;
}

namespace {

struct LearnParts {
  Gtk::Paned* paned = nullptr;
  Gtk::ListBox* sidebar = nullptr;
  Gtk::Stack* stack = nullptr;
};

// The page's frame: the sidebar beside the stack of guide pages, both still empty.
LearnParts learn_parts() {
  auto* paned = Gtk::make_managed<Gtk::Paned>(Gtk::Orientation::HORIZONTAL);
  paned->set_position(220);
  paned->set_shrink_start_child(false);
  paned->set_resize_start_child(false);

  auto* sidebar = Gtk::make_managed<Gtk::ListBox>();
  sidebar->set_selection_mode(Gtk::SelectionMode::SINGLE);
  sidebar->add_css_class("sidebar");

  auto* stack = Gtk::make_managed<Gtk::Stack>();
  stack->set_hexpand(true);
  stack->set_vexpand(true);
  // Only the page on show is measured.
  stack->set_hhomogeneous(false);
  stack->set_vhomogeneous(false);

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // No sideways scrolling: titles wrap to the sidebar's width.
  scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  scroller->set_child(*sidebar);
  scroller->set_size_request(220, -1);
  paned->set_start_child(*scroller);
  paned->set_end_child(*stack);
  return {paned, sidebar, stack};
}

// Lists the guides in the sidebar under their categories and gives each its stack page.
void fill(Gtk::ListBox& sidebar, Gtk::Stack& stack, const std::vector<content::Guide>& guides,
          KeybindSource keybinds, bool beginner) {
  std::vector<std::string_view> sections;
  for (const auto& guide : guides)
    if (std::ranges::find(sections, guide.category) == sections.end())
      sections.push_back(guide.category);

  // Every page is known by name from the start, as an empty holder; what it shows is built
  // the first time it is shown. A large library would otherwise cost its every page's widgets
  // before the window can appear.
  auto lazy = std::make_shared<LazyPages>(LazyPages{{}, beginner, std::move(keybinds)});
  std::optional<std::string> first_page;
  for (const auto category : sections) {
    sidebar.append(*section_row(category));
    for (const auto& guide : guides) {
      if (guide.category != category) continue;
      std::string name = page_name(guide);
      sidebar.append(*guide_row(guide, name));
      auto* holder = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
      stack.add(*holder, name);
      lazy->guides.emplace(name, guide);
      if (!first_page) first_page = std::move(name);
    }
  }
  stack.property_visible_child().signal_changed().connect(
      [held = WeakRef<GtkStack>(stack.gobj()), lazy] {
        if (auto s = held.get()) lazy->build(*Glib::wrap(s.get()));
      });

  if (first_page) {
    stack.set_visible_child(*first_page);
    lazy->build(stack);
    for (int i = 0; auto* row = sidebar.get_row_at_index(i); ++i) {
      if (row->get_name() == *first_page) {
        sidebar.select_row(*row);
        break;
      }
    }
  }

  // Connected after the first selection so that it does not reach the handler.
  sidebar.signal_row_selected().connect([pages = &stack](Gtk::ListBoxRow* row) {
    if (!row) return;
    const Glib::ustring name = row->get_name();
    if (!name.empty()) pages->set_visible_child(name);
  });
}

bool simpler_text(config::DisplayMode mode) {
  return mode == config::DisplayMode::Beginner || mode == config::DisplayMode::Dad;
}

KeybindSource fixed(const std::vector<content::Keybind>& keybinds) {
  return [list = std::make_shared<const std::vector<content::Keybind>>(keybinds)] { return list; };
}

}  // namespace

Gtk::Paned* learn_view(const std::vector<content::Guide>& guides,
                       const std::vector<content::Keybind>& keybinds, config::DisplayMode mode) {
  const LearnParts parts = learn_parts();
  fill(*parts.sidebar, *parts.stack, guides, fixed(keybinds), simpler_text(mode));
  return parts.paned;
}

Gtk::Paned* learn_view(GuideSource guides, const std::vector<content::Keybind>& keybinds,
                       config::DisplayMode mode) {
  return learn_view(std::move(guides), fixed(keybinds), mode);
}

Gtk::Paned* learn_view(GuideSource guides, KeybindSource keybinds, config::DisplayMode mode) {
  const LearnParts parts = learn_parts();
  parts.paned->signal_map().connect(
      [guides = std::move(guides), keybinds, beginner = simpler_text(mode),
       sidebar = WeakRef<GtkListBox>(parts.sidebar->gobj()),
       stack = WeakRef<GtkStack>(parts.stack->gobj()), filled = false]() mutable {
        auto list = sidebar.get();
        auto pages = stack.get();
        if (filled || !list || !pages) return;
        filled = true;
        fill(*Glib::wrap(list.get()), *Glib::wrap(pages.get()), *guides(), keybinds, beginner);
      });
  return parts.paned;
}

}  // namespace marlguide::ui
