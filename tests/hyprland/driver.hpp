#pragma once

// What the drivers that tests/hyprland/cases runs in the guest share: running the main loop
// until something holds.

#include <glib.h>

#include <chrono>
#include <functional>
#include <thread>

namespace marlguide::hyprland_driver {

// Runs the default main context until `done` holds or `limit` has passed; whether it held.
inline bool loop_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  auto* context = g_main_context_default();
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    while (g_main_context_iteration(context, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace marlguide::hyprland_driver
