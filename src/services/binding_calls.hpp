#pragma once

// Changing key bindings in the running compositor without holding up the main loop. Calls
// are queued and run one after another in the order they were made, each as its own hyprctl
// processes, so that a binding put back and the next binding on the same key can never
// overtake each other. Every answer is checked: Hyprland answers "ok" or says why not, and
// its exit status cannot be trusted. When hyprctl gets no answer at all (a Hyprland too busy
// to reply within hyprctl's five seconds), the replacement is made again from its start, up
// to three times.

#include <chrono>
#include <functional>
#include <string>

#include "services/binding_text.hpp"

namespace marlguide::services {

// Called on the main loop once Hyprland has answered: whether the binding is in place.
using BindingDone = std::function<void(bool ok)>;

// Makes `command` the only binding on `combo` (run through `sh -c` by the compositor), with
// `description` as its description when not empty. Asks hyprctl which configuration provider
// runs first, then uses `eval` (Lua) or `keyword` (hyprlang). Returns at once. A failure is
// reported as one line "hyprctl rebind failed: <answer>" before `done` runs with false.
void replace_binding(const KeyCombo& combo, std::string command, std::string description = {},
                     BindingDone done = {});

// Calls `answered` from the main loop after every call has been answered, whatever the
// answer, once its own `done` has run: the compositor's bindings may have changed.
void watch_binding_calls(std::function<void()> answered);

// Whether calls are queued or running.
bool binding_calls_pending();

// Runs the main context until every queued call has been answered or `limit` has passed; for
// a process that is about to end. Calls still open then are abandoned.
void finish_binding_calls(std::chrono::milliseconds limit);

}  // namespace marlguide::services
