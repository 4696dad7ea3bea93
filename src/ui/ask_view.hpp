#pragma once

#include <gtkmm/box.h>
#include <gtkmm/listbox.h>
#include <gtkmm/listboxrow.h>
#include <gtkmm/paned.h>

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "config/display_mode.hpp"
#include "content/guides.hpp"
#include "content/keybinds.hpp"
#include "content/ranked_search.hpp"
#include "content/search.hpp"
#include "ui/keybind_store.hpp"
#include "ui/learn_view.hpp"

// The Ask page: one search over guides, key bindings and commands, with the activated result
// shown beside the list.
namespace marlguide::ui {

// The most rows a search shows; the rest of the matches are left out.
inline constexpr std::size_t kMaxResults = 40;

// Whether the page goes on, after the items that contain the typed text, with the ranked
// answers (every word, stems, synonyms, typos; questionnaires and quick fixes too), whose
// index is built off the main thread the first time the page is shown.
enum class AskSearch { TypedText, Ranked };

// The Ask page (managed). The index is built from both lists the first time the page is
// shown, and never rebuilt; the first results are listed then.
Gtk::Paned* ask_view(std::shared_ptr<const std::vector<content::Guide>> guides,
                     std::shared_ptr<const std::vector<content::Keybind>> keybinds,
                     config::DisplayMode mode, AskSearch search);
// The same, with the guides read from `guides` at that first showing.
Gtk::Paned* ask_view(GuideSource guides,
                     std::shared_ptr<const std::vector<content::Keybind>> keybinds,
                     config::DisplayMode mode, AskSearch search);
// The same with the store's bindings; the index is made again whenever they change.
Gtk::Paned* ask_view(GuideSource guides, KeybindStore& keybinds, config::DisplayMode mode,
                     AskSearch search);

// Refills `results` with the rows of the first matches of `query`, each row named by its
// item's position in the index.
void filter_results(Gtk::ListBox& results, std::span<const content::SearchItem> index,
                    std::string_view query);

// The same, continued with the ranked answers of `ranked` (when it is there) up to
// `kMaxResults` rows in all. Ranked rows carry the CSS class "ranked-result" and show their
// kind and a line of their matching text. `exact_items` is how many items of the index the
// typed text is looked for in.
void filter_results(Gtk::ListBox& results, std::span<const content::SearchItem> index,
                    std::size_t exact_items, const content::RankedSearch* ranked,
                    std::string_view query);

// The name a ranked row gives the kind of its item ("Guide", "Key", "Command",
// "Troubleshooter", "Quick fix"), translated.
std::string answer_kind_label(const content::SearchTarget& target);

// The index position a result row stands for, when its name is one.
std::optional<std::size_t> result_position(std::string_view row_name, std::size_t index_size);

}  // namespace marlguide::ui
