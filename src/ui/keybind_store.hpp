#pragma once

// The key bindings every view shows: the export read once per main window, refined by the
// compositor's live list whenever that is read again. Views take the current list when they
// build and listen for changes; only the GTK main thread uses the store.

#include <sigc++/signal.h>

#include <memory>
#include <optional>
#include <vector>

#include "content/keybinds.hpp"
#include "services/hyprland_json.hpp"

namespace marlguide::ui {

class KeybindStore {
 public:
  using List = std::shared_ptr<const std::vector<content::Keybind>>;

  // The merged list now; never null.
  List current() const { return merged_; }
  // Whether the compositor's list is part of it.
  bool live() const { return live_.has_value(); }
  // Whether a read of the live list is on its way.
  bool asking() const { return asking_; }

  // Replaces the export; the live list last read stays merged into it.
  void set_export(std::vector<content::Keybind> exported);
  // Merges a live list (none: there is none) into the export; tells the listeners when the
  // merged list changed.
  void set_live(std::optional<std::vector<services::Bind>> live);
  // Reads the live list again, without waiting for it. A request made while one is on its way
  // is answered by one more read after it, so the last answer is never older than the last
  // request.
  void refresh();

  // Emitted on the main loop after the merged list changed.
  sigc::signal<void()>& signal_changed() { return changed_; }

 private:
  void update();

  std::vector<content::Keybind> exported_;
  std::optional<std::vector<services::Bind>> live_;
  List merged_ = std::make_shared<const std::vector<content::Keybind>>();
  bool asking_ = false;
  bool ask_again_ = false;
  sigc::signal<void()> changed_;
};

// The process's store, created on first use on the main thread. The first use also has it
// read the live list again after every configuration reload and every binding this program
// changes.
KeybindStore& keybind_store();

}  // namespace marlguide::ui
