#pragma once

#include <gtkmm/paned.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/display_mode.hpp"
#include "content/guides.hpp"
#include "content/keybinds.hpp"

namespace marlguide::ui {

// A category's heading in the sidebar: each hyphen-separated piece gets its first character
// upper-cased (Unicode's simple mapping, the same in every locale), and the pieces are joined
// with spaces.
std::string section_title(std::string_view category);

// "category/id", the name of a guide's sidebar row and stack page.
std::string page_name(const content::Guide& guide);

// A guide's page: its title over its rendered text, in a new scrolled window (managed).
// `beginner` picks the simpler text where a guide has one.
Gtk::ScrolledWindow* guide_page(const content::Guide& guide, bool beginner,
                                const std::vector<content::Keybind>& keybinds);

// Gives the guide library when it is first needed; the same one at every call.
using GuideSource = std::function<std::shared_ptr<const std::vector<content::Guide>>()>;
// Gives the key bindings as they are now, for a page built now.
using KeybindSource = std::function<std::shared_ptr<const std::vector<content::Keybind>>()>;

// The Learn page: a sidebar of guides under category headings beside the selected guide's
// page. Every guide has its stack page from the start, named by `page_name`: a vertical box
// that receives the guide's page (as `guide_page` builds it) the first time it is shown. The
// first guide's page is built at once. The mode chooses the texts once.
Gtk::Paned* learn_view(const std::vector<content::Guide>& guides,
                       const std::vector<content::Keybind>& keybinds, config::DisplayMode mode);
// The same page, filled the first time it is shown, with the guides `guides` gives then: a
// window opens as quickly with a thousand guides as with ten.
Gtk::Paned* learn_view(GuideSource guides, const std::vector<content::Keybind>& keybinds,
                       config::DisplayMode mode);
// The same with the bindings taken as each page is built (key chips on pages already built
// follow the store themselves).
Gtk::Paned* learn_view(GuideSource guides, KeybindSource keybinds, config::DisplayMode mode);

}  // namespace marlguide::ui
