#include "ui/ask_view.hpp"

#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>
#include <sigc++/adaptors/track_obj.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <type_traits>
#include <variant>

#include "content/language.hpp"
#include "content/roots.hpp"
#include "content/search_vocabulary.hpp"
#include "services/exec.hpp"
#include "ui/accessible.hpp"
#include "ui/keybind_viewer.hpp"
#include "ui/learn_view.hpp"
#include "ui/list_rows.hpp"
#include "ui/object_ref.hpp"
#include "ui/troubleshoot_wizard.hpp"
#include "util/i18n.hpp"

namespace marlguide::ui {
namespace {

// What the page's handlers share, on the main thread. The index and the ranked search grow
// when the ranked index arrives; a change of the bindings makes them again. The detail pane
// is watched, not held, so that the handlers do not keep the page alive.
struct AskState {
  std::shared_ptr<const std::vector<content::Guide>> guides;
  std::shared_ptr<const std::vector<content::Keybind>> keybinds;
  std::vector<content::SearchItem> index;
  std::size_t exact_items = 0;
  std::optional<content::RankedSearch> ranked;
  bool beginner = false;
  WeakRef<GtkBox> detail;
  // Counts the index's rebuilds; a ranked index built for an older one is dropped.
  unsigned generation = 0;
};

Gtk::ListBoxRow* result_row(const content::SearchItem& item, std::size_t position) {
  auto* label = wrapped_label(item.row_text);
  set_row_margins(*label);
  auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
  row->set_name(std::to_string(position));
  row->set_child(*label);
  return row;
}

bool valid_markup(const std::string& markup) {
  return pango_parse_markup(markup.c_str(), -1, 0, nullptr, nullptr, nullptr, nullptr);
}

// A ranked answer: its title with its kind beside it, and under them one line of the text that
// matched, the matched words in bold.
Gtk::ListBoxRow* ranked_row(const content::SearchItem& item, const content::RankedHit& hit) {
  auto* title = wrapped_label(item.row_text);
  title->set_hexpand(true);
  auto* kind = Gtk::make_managed<Gtk::Label>(answer_kind_label(item.target));
  kind->add_css_class("dim-label");
  kind->add_css_class("result-kind");
  kind->set_valign(Gtk::Align::START);
  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  top->append(*title);
  top->append(*kind);

  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
  set_row_margins(*box);
  box->append(*top);
  if (!hit.snippet.empty()) {
    auto* snippet = Gtk::make_managed<Gtk::Label>();
    if (valid_markup(hit.snippet_markup))
      snippet->set_markup(hit.snippet_markup);
    else
      snippet->set_text(hit.snippet);
    snippet->set_xalign(0);
    snippet->set_single_line_mode(true);
    snippet->set_ellipsize(Pango::EllipsizeMode::END);
    snippet->add_css_class("dim-label");
    snippet->add_css_class("result-snippet");
    box->append(*snippet);
  }
  auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
  row->set_name(std::to_string(hit.position));
  row->add_css_class("ranked-result");
  row->set_child(*box);
  return row;
}

Gtk::Widget* guide_detail(const AskState& state, const content::GuideKey& key) {
  for (const auto& guide : *state.guides)
    if (guide.category == key.category && guide.id == key.id)
      return guide_page(guide, state.beginner, *state.keybinds);
  return nullptr;
}

Gtk::Widget* keybind_detail(const AskState& state, const content::Keybind& keybind) {
  auto* list = Gtk::make_managed<Gtk::ListBox>();
  list->set_selection_mode(Gtk::SelectionMode::NONE);
  list->add_css_class("boxed-list");
  list->append(*keybind_row(keybind, state.keybinds));
  return list;
}

Gtk::Label* title_label(const std::string& text) {
  auto* title = Gtk::make_managed<Gtk::Label>(text);
  title->add_css_class("page-title");
  title->set_xalign(0);
  return title;
}

std::vector<Gtk::Widget*> command_detail(const content::CommandEntry& command) {
  auto* name = title_label(std::string(command.name));
  auto* description = Gtk::make_managed<Gtk::Label>(translate(command.description));
  description->set_wrap(true);
  description->set_xalign(0);
  // TRANSLATORS: the button that starts the command shown above it.
  auto* run = Gtk::make_managed<Gtk::Button>(C_("command", "Run"));
  run->set_halign(Gtk::Align::START);
  run->signal_clicked().connect(
      [line = std::string(command.name)] { services::launch_detached(line); });
  return {name, description, run};
}

// A quick fix as on Home: its button, and under it the line that tells how it went.
std::vector<Gtk::Widget*> quick_fix_detail(const content::QuickFixEntry& fix) {
  auto* title = title_label(fix.label);
  auto* run = Gtk::make_managed<Gtk::Button>(fix.label);
  run->set_halign(Gtk::Align::START);
  auto* status = Gtk::make_managed<Gtk::Label>();
  status->set_xalign(0);
  status->add_css_class("dim-label");
  run->signal_clicked().connect([fix, status = hold(status->gobj())] {
    services::run_named_with_status(fix.label, fix.command, *Glib::wrap(status.get()));
  });
  return {title, run, status};
}

void show_result(const AskState& state, const Gtk::ListBoxRow& row) {
  const auto position = result_position(row.get_name().raw(), state.index.size());
  if (!position) return;
  const auto& target = state.index[*position].target;
  // A questionnaire is answered in the troubleshooting wizard; the pane stays as it is.
  if (const auto* symptom = std::get_if<content::SymptomKey>(&target)) {
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(const_cast<GtkListBoxRow*>(row.gobj())));
    if (root && GTK_IS_WINDOW(root)) open_wizard(*Glib::wrap(GTK_WINDOW(root)), symptom->id);
    return;
  }
  auto detail = state.detail.get();
  if (!detail) return;
  while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(detail.get())))
    gtk_box_remove(detail.get(), child);

  std::vector<Gtk::Widget*> shown = std::visit(
      [&](const auto& item) -> std::vector<Gtk::Widget*> {
        using T = std::decay_t<decltype(item)>;
        if constexpr (std::is_same_v<T, content::GuideKey>) {
          if (auto* page = guide_detail(state, item)) return {page};
          return {};
        } else if constexpr (std::is_same_v<T, content::Keybind>) {
          return {keybind_detail(state, item)};
        } else if constexpr (std::is_same_v<T, content::CommandEntry>) {
          return command_detail(item);
        } else if constexpr (std::is_same_v<T, content::QuickFixEntry>) {
          return quick_fix_detail(item);
        } else {
          return {};
        }
      },
      target);
  for (auto* widget : shown) gtk_box_append(detail.get(), widget->gobj());
}

// The ranked index is built on a thread of its own, one build at a time. The page keeps the
// build and waits for it when the page goes away; the result reaches the page through the
// main loop, if the page is still there. When the bindings changed while it was being built,
// its result is dropped and the next build starts from the page's list as it is now.
struct IndexBuild {
  std::thread thread;
  IndexBuild() = default;
  IndexBuild(const IndexBuild&) = delete;
  IndexBuild& operator=(const IndexBuild&) = delete;
  ~IndexBuild() {
    if (thread.joinable()) thread.join();
  }
};

void start_index_build(const std::shared_ptr<IndexBuild>& build,
                       const std::shared_ptr<AskState>& state, std::function<void()> refresh);

struct BuiltLibrary {
  std::weak_ptr<IndexBuild> build;
  std::weak_ptr<AskState> state;
  unsigned generation = 0;
  content::AnswerLibrary library;
  std::function<void()> refresh;
};

gboolean deliver_library(gpointer data) {
  auto* built = static_cast<BuiltLibrary*>(data);
  auto build = built->build.lock();
  // Handing over the result is the thread's last step: it is ending, or has ended.
  if (build && build->thread.joinable()) build->thread.join();
  auto state = built->state.lock();
  if (!build || !state) return G_SOURCE_REMOVE;
  if (state->generation != built->generation) {
    start_index_build(build, state, std::move(built->refresh));
    return G_SOURCE_REMOVE;
  }
  state->index = std::move(built->library.items);
  state->exact_items = built->library.exact_items;
  state->ranked = std::move(built->library.ranked);
  built->refresh();
  return G_SOURCE_REMOVE;
}

// Starts a build of the state's index unless one is running; that one's delivery starts the
// next when the state has changed since.
void start_index_build(const std::shared_ptr<IndexBuild>& build,
                       const std::shared_ptr<AskState>& state, std::function<void()> refresh) {
  if (build->thread.joinable()) return;
  // Everything the environment decides is read here, on the main thread.
  const std::filesystem::path system = content::system_content_dir();
  const std::filesystem::path user = content::user_content_dir();
  build->thread = std::thread([weak_build = std::weak_ptr<IndexBuild>(build),
                               weak = std::weak_ptr<AskState>(state),
                               generation = state->generation, guides = state->guides,
                               keybinds = state->keybinds, languages = content::content_languages(),
                               cache = content::RankedSearch::default_cache_root(), system, user,
                               refresh = std::move(refresh)]() mutable {
    const std::array<std::filesystem::path, 2> symptom_dirs{system / "troubleshooting/_symptoms",
                                                            user / "troubleshooting/_symptoms"};
    auto* built = new BuiltLibrary{
        std::move(weak_build), std::move(weak), generation,
        content::build_answer_library(
            *guides, *keybinds, content::load_symptoms(symptom_dirs, languages),
            content::load_search_vocabulary(system, user, languages), languages, cache),
        std::move(refresh)};
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, deliver_library, built,
                    [](gpointer data) { delete static_cast<BuiltLibrary*>(data); });
  });
}

}  // namespace

std::string answer_kind_label(const content::SearchTarget& target) {
  return std::visit(
      [](const auto& item) -> std::string {
        using T = std::decay_t<decltype(item)>;
        // TRANSLATORS: the kinds of search results, shown beside a result's title.
        if constexpr (std::is_same_v<T, content::GuideKey>)
          return C_("search result", "Guide");
        else if constexpr (std::is_same_v<T, content::Keybind>)
          return C_("search result", "Key");
        else if constexpr (std::is_same_v<T, content::CommandEntry>)
          return C_("search result", "Command");
        else if constexpr (std::is_same_v<T, content::SymptomKey>)
          return C_("search result", "Troubleshooter");
        else
          return C_("search result", "Quick fix");
      },
      target);
}

std::optional<std::size_t> result_position(std::string_view row_name, std::size_t index_size) {
  if (row_name.starts_with('+')) row_name.remove_prefix(1);
  std::uint64_t value = 0;
  const char* end = row_name.data() + row_name.size();
  const auto [stop, error] = std::from_chars(row_name.data(), end, value);
  if (row_name.empty() || error != std::errc{} || stop != end || value >= index_size)
    return std::nullopt;
  return static_cast<std::size_t>(value);
}

void filter_results(Gtk::ListBox& results, std::span<const content::SearchItem> index,
                    std::string_view query) {
  filter_results(results, index, index.size(), nullptr, query);
}

void filter_results(Gtk::ListBox& results, std::span<const content::SearchItem> index,
                    std::size_t exact_items, const content::RankedSearch* ranked,
                    std::string_view query) {
  results.remove_all();
  const auto exact =
      content::matching_items(index.first(std::min(exact_items, index.size())), query, kMaxResults);
  for (const std::size_t position : exact) results.append(*result_row(index[position], position));
  if (!ranked || exact.size() >= kMaxResults) return;
  for (const auto& hit : ranked->answer(query, exact, kMaxResults - exact.size()).ranked)
    if (hit.position < index.size()) results.append(*ranked_row(index[hit.position], hit));
}

namespace {
Gtk::Paned* ask_page(GuideSource guides, KeybindSource keybinds, sigc::signal<void()>* changed,
                     config::DisplayMode mode, AskSearch search);
}  // namespace

Gtk::Paned* ask_view(std::shared_ptr<const std::vector<content::Guide>> guides,
                     std::shared_ptr<const std::vector<content::Keybind>> keybinds,
                     config::DisplayMode mode, AskSearch search) {
  return ask_view([guides = std::move(guides)] { return guides; }, std::move(keybinds), mode,
                  search);
}

Gtk::Paned* ask_view(GuideSource guides,
                     std::shared_ptr<const std::vector<content::Keybind>> keybinds,
                     config::DisplayMode mode, AskSearch search) {
  return ask_page(
      std::move(guides), [keybinds = std::move(keybinds)] { return keybinds; }, nullptr, mode,
      search);
}

Gtk::Paned* ask_view(GuideSource guides, KeybindStore& keybinds, config::DisplayMode mode,
                     AskSearch search) {
  return ask_page(
      std::move(guides), [&keybinds] { return keybinds.current(); }, &keybinds.signal_changed(),
      mode, search);
}

namespace {

Gtk::Paned* ask_page(GuideSource guides, KeybindSource keybinds, sigc::signal<void()>* changed,
                     config::DisplayMode mode, AskSearch search) {
  auto* paned = Gtk::make_managed<Gtk::Paned>(Gtk::Orientation::HORIZONTAL);
  paned->set_position(320);
  paned->set_shrink_start_child(false);
  paned->set_resize_start_child(false);

  auto* search_box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
  search_box->add_css_class("view-content");
  auto* entry = Gtk::make_managed<Gtk::Entry>();
  entry->set_placeholder_text(_("Search guides, keybinds, commands…"));
  // TRANSLATORS: the name screen readers give the search field.
  set_accessible_label(*entry, C_("search field", "Search"));
  search_box->append(*entry);
  auto* results = Gtk::make_managed<Gtk::ListBox>();
  results->set_selection_mode(Gtk::SelectionMode::NONE);
  results->set_activate_on_single_click(true);
  results->add_css_class("boxed-list");
  auto* results_scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  results_scroller->set_vexpand(true);
  results_scroller->set_child(*results);
  search_box->append(*results_scroller);
  paned->set_start_child(*search_box);

  auto* detail = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
  detail->add_css_class("view-content");
  auto* detail_scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  detail_scroller->set_vexpand(true);
  detail_scroller->set_hexpand(true);
  detail_scroller->set_child(*detail);
  paned->set_end_child(*detail_scroller);

  const bool beginner = mode == config::DisplayMode::Beginner || mode == config::DisplayMode::Dad;
  const auto list = hold(results->gobj());
  // The search index and the first results wait until the page is first shown: the window's
  // first frame shows another page, and a large library makes both costly. The ranked index
  // follows from its own thread; until it arrives the list has the rows that contain the text.
  auto fill = [guides = std::move(guides), keybinds = std::move(keybinds), changed, paned, beginner,
               list, search, entry = WeakRef<GtkEntry>(entry->gobj()),
               detail = WeakRef<GtkBox>(detail->gobj()), build = std::make_shared<IndexBuild>(),
               filled = false]() mutable {
    auto search_entry = entry.get();
    if (filled || !search_entry) return;
    filled = true;
    auto library = guides();
    auto binds = keybinds();
    auto index = content::build_search_index(*library, *binds);
    const std::size_t exact_items = index.size();
    auto state =
        std::make_shared<AskState>(AskState{std::move(library), std::move(binds), std::move(index),
                                            exact_items, std::nullopt, beginner, detail});
    auto* typed = Glib::wrap(search_entry.get());
    // Also called when the ranked index arrives, which may be after the page is gone: it
    // holds neither the state nor the widgets.
    const auto refilter = [weak = std::weak_ptr<AskState>(state), entry,
                           results = WeakRef<GtkListBox>(list.get())] {
      auto s = weak.lock();
      auto e = entry.get();
      auto r = results.get();
      if (!s || !e || !r) return;
      filter_results(*Glib::wrap(r.get()), s->index, s->exact_items,
                     s->ranked ? &*s->ranked : nullptr,
                     gtk_editable_get_text(GTK_EDITABLE(e.get())));
    };
    refilter();
    // The handlers hold the state; the build holds only a weak reference to it.
    typed->signal_changed().connect([state, refilter] { refilter(); });
    Glib::wrap(list.get())->signal_row_activated().connect([state](Gtk::ListBoxRow* row) {
      show_result(*state, *row);
    });
    if (search == AskSearch::Ranked) start_index_build(build, state, refilter);
    if (!changed) return;
    // The bindings changed (the compositor's list arrived or changed): the index is made again
    // from them, and the ranked one after it.
    changed->connect(sigc::track_obj(
        [weak = std::weak_ptr<AskState>(state), keybinds, build, refilter, search] {
          auto s = weak.lock();
          if (!s) return;
          s->keybinds = keybinds();
          s->index = content::build_search_index(*s->guides, *s->keybinds);
          s->exact_items = s->index.size();
          s->ranked.reset();
          ++s->generation;
          refilter();
          if (search == AskSearch::Ranked) start_index_build(build, s, refilter);
        },
        *paned));
  };
  paned->signal_map().connect(fill);

  // Enter picks the first result, as in any search field.
  entry->signal_activate().connect([list] {
    if (GtkListBoxRow* first = gtk_list_box_get_row_at_index(list.get(), 0))
      gtk_widget_activate(GTK_WIDGET(first));
  });
  // Whoever opens the page means to type. The focus moves once the page switch is over: a
  // stack that held the focus in the previous page passes it on to the new page's first
  // widget after mapping it.
  paned->signal_map().connect([search_entry = WeakRef<GtkEntry>(entry->gobj())] {
    Glib::signal_idle().connect_once([search_entry] {
      if (auto e = search_entry.get()) gtk_widget_grab_focus(GTK_WIDGET(e.get()));
    });
  });
  return paned;
}

}  // namespace

}  // namespace marlguide::ui
