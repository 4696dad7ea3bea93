/*
 * Follows Hyprland's event socket from the main loop and calls the reload callbacks. One Watch per
 * thread holds the callback, the extra listeners, the connection and its line reader. connect
 * starts at most one asynchronous connection, on_connected wraps it in a line reader, and on_line
 * reads one line at a time, dropping the connection on end or error. Nothing reconnects by itself:
 * only the public calls start connect again.
 */
#include "services/hyprland_events.hpp"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace marlguide::services {
namespace {

struct Watch {
  std::function<void()> reloaded;
  std::vector<std::function<void()>> listeners;
  GSocketConnection* connection = nullptr;
  GDataInputStream* lines = nullptr;
  // Set while a connection attempt is pending, so a second call to connect does not start another.
  bool connecting = false;
};

Watch& watch() {
  thread_local Watch w;
  return w;
}

void drop_connection() {
  Watch& w = watch();
  g_clear_object(&w.lines);
  g_clear_object(&w.connection);
}

void on_line(GObject* source, GAsyncResult* result, gpointer) {
  gsize length = 0;
  GError* error = nullptr;
  char* line =
      g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, &length, &error);
  g_clear_error(&error);
  Watch& w = watch();
  // A read from a stream that has since been dropped is ignored; only the current stream's end or
  // error drops the connection.
  if (!line || G_DATA_INPUT_STREAM(source) != w.lines) {
    g_free(line);
    if (G_DATA_INPUT_STREAM(source) == w.lines) drop_connection();
    return;
  }
  const bool reload = is_reload_event(std::string_view(line, length));
  g_free(line);
  // The next read is queued before the callbacks, so reading continues whatever they do.
  g_data_input_stream_read_line_async(w.lines, G_PRIORITY_DEFAULT, nullptr, on_line, nullptr);
  if (!reload) return;
  if (w.reloaded) w.reloaded();
  // Iterates a copy, so a listener that registers another through watch_every_reload does not
  // invalidate the loop.
  const auto listeners = w.listeners;
  for (const auto& listener : listeners) listener();
}

void on_connected(GObject* source, GAsyncResult* result, gpointer) {
  Watch& w = watch();
  // Cleared first, so a failed attempt lets a later connect try again.
  w.connecting = false;
  GError* error = nullptr;
  GSocketConnection* connection =
      g_socket_client_connect_finish(G_SOCKET_CLIENT(source), result, &error);
  g_clear_error(&error);
  if (!connection) return;
  w.connection = connection;
  w.lines = g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection)));
  g_data_input_stream_set_newline_type(w.lines, G_DATA_STREAM_NEWLINE_TYPE_LF);
  g_data_input_stream_read_line_async(w.lines, G_PRIORITY_DEFAULT, nullptr, on_line, nullptr);
}

}  // namespace

std::optional<std::filesystem::path> event_socket_path() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* instance = std::getenv("HYPRLAND_INSTANCE_SIGNATURE");
  // Empty variables count as unset.
  if (!runtime || !*runtime || !instance || !*instance) return std::nullopt;
  const std::string_view name = instance;
  // The signature names one folder; anything that could lead elsewhere is not one.
  if (name.find('/') != std::string_view::npos || name == "." || name == "..") return std::nullopt;
  return std::filesystem::path(runtime) / "hypr" / name / ".socket2.sock";
}

bool is_reload_event(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line.starts_with("configreloaded>>");
}

namespace {

void connect() {
  Watch& w = watch();
  if (w.connection || w.connecting) return;
  const auto path = event_socket_path();
  if (!path) return;
  GSocketAddress* address = g_unix_socket_address_new(path->c_str());
  GSocketClient* client = g_socket_client_new();
  w.connecting = true;
  g_socket_client_connect_async(client, G_SOCKET_CONNECTABLE(address), nullptr, on_connected,
                                nullptr);
  g_object_unref(client);
  g_object_unref(address);
}

}  // namespace

void watch_reloads(std::function<void()> reloaded) {
  watch().reloaded = std::move(reloaded);
  connect();
}

void watch_every_reload(std::function<void()> reloaded) {
  watch().listeners.push_back(std::move(reloaded));
  connect();
}

void reconnect_events() { connect(); }

}  // namespace marlguide::services
