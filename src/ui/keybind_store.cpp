#include "ui/keybind_store.hpp"

#include "services/binding_calls.hpp"
#include "services/hyprctl_async.hpp"
#include "services/hyprland_events.hpp"
#include "ui/keybind_merge.hpp"

namespace marlguide::ui {

void KeybindStore::set_export(std::vector<content::Keybind> exported) {
  exported_ = std::move(exported);
  update();
}

void KeybindStore::set_live(std::optional<std::vector<services::Bind>> live) {
  live_ = std::move(live);
  update();
}

void KeybindStore::update() {
  auto merged = merge_keybinds(exported_, live_);
  if (merged == *merged_) return;
  merged_ = std::make_shared<const std::vector<content::Keybind>>(std::move(merged));
  changed_.emit();
}

void KeybindStore::refresh() {
  if (asking_) {
    ask_again_ = true;
    return;
  }
  asking_ = true;
  // Reloads are watched from here on, also when the compositor was not there before.
  services::reconnect_events();
  services::query_binds([this](std::optional<std::vector<services::Bind>> live) {
    asking_ = false;
    set_live(std::move(live));
    if (ask_again_) {
      ask_again_ = false;
      refresh();
    }
  });
}

KeybindStore& keybind_store() {
  // Lives as long as the thread, and with it the main loop that delivers the answers.
  thread_local KeybindStore store;
  thread_local bool watching = false;
  if (!watching) {
    watching = true;
    services::watch_every_reload([] { keybind_store().refresh(); });
    services::watch_binding_calls([] { keybind_store().refresh(); });
  }
  return store;
}

}  // namespace marlguide::ui
