#pragma once

// Hyprland's event socket (socket2): one line per event, "name>>data". Only the reload of the
// configuration matters here, since it drops every binding made at run time.

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace marlguide::services {

// `$XDG_RUNTIME_DIR/hypr/$HYPRLAND_INSTANCE_SIGNATURE/.socket2.sock`; none outside a Hyprland
// session.
std::optional<std::filesystem::path> event_socket_path();

// Whether an event line reports a reload of the configuration.
bool is_reload_event(std::string_view line);

// Listens on the event socket from the main loop and calls `reloaded` after every reload.
// Connects once; when the compositor is not there or the connection ends, it stays quiet. A
// second call while connected only replaces the callback.
void watch_reloads(std::function<void()> reloaded);

// The same for a listener that is kept beside that callback for as long as the thread runs.
void watch_every_reload(std::function<void()> reloaded);

// Connects again when the connection was lost or never made (the compositor was not there
// yet, or has been started again); nothing while connected.
void reconnect_events();

}  // namespace marlguide::services
