/*
 * Blocking hyprctl queries decoded into layers, clients and monitors, and the tour lookups built
 * on them. Each query starts its own hyprctl run through run_captured with a three-second limit,
 * so a lookup that needs two lists reads them at two moments. Monitor names from Hyprland are
 * matched to GDK monitors by connector.
 */
#include "services/hyprland.hpp"

#include <gdk/gdk.h>

#include "services/exec.hpp"
#include "util/message.hpp"

namespace marlguide::services {
namespace {

using namespace std::chrono_literals;

// How long a query may hold the main loop on a compositor that does not answer.
constexpr auto kQueryLimit = 3000ms;

// `what` is the hyprctl subcommand; a failed run and an empty list both give an empty vector, so
// callers cannot tell them apart.
template <typename T>
std::vector<T> query(const char* what, std::vector<T> (*decode)(const nlohmann::json&)) {
  auto doc = hyprctl_json({"-j", what});
  if (!doc) return {};
  return decode(*doc);
}

}  // namespace

std::optional<nlohmann::json> hyprctl_json(const std::vector<std::string>& args) {
  const CommandOutput out = run_captured("hyprctl", args, kQueryLimit);
  if (!out.success) return std::nullopt;
  return parse_hyprctl_json(out.stdout);
}

std::vector<Layer> layers() { return query("layers", decode_layers); }
std::vector<Client> clients() { return query("clients", decode_clients); }
std::vector<Monitor> monitors() { return query("monitors", decode_monitors); }

bool target_present(const StepTarget& target) {
  switch (target.kind) {
    case StepTarget::Kind::Nothing:
      return true;
    case StepTarget::Kind::Namespace:
      return find_layer(layers(), target.text) != nullptr;
    case StepTarget::Kind::WindowClass:
      return find_client(clients(), target.text) != nullptr;
  }
  // Reached only for a kind value outside the enumerators.
  return false;
}

std::optional<TargetLocation> locate(const StepTarget& target) {
  switch (target.kind) {
    case StepTarget::Kind::Nothing:
      return std::nullopt;
    case StepTarget::Kind::Namespace: {
      const auto found = layers();
      // The monitor list is queried only once the target is found, so a missing target costs one
      // hyprctl run, not two.
      if (!find_layer(found, target.text)) return std::nullopt;
      return locate_layer(found, monitors(), target.text);
    }
    case StepTarget::Kind::WindowClass: {
      const auto windows = clients();
      if (!find_client(windows, target.text)) return std::nullopt;
      return locate_client(windows, monitors(), target.text);
    }
  }
  return std::nullopt;
}

std::optional<TargetPlacement> target_placement(const StepTarget& target,
                                                const Glib::RefPtr<Gdk::Display>& display) {
  const auto location = locate(target);
  if (!location) return std::nullopt;
  // `location->monitor` is a connector name; a monitor Hyprland reports but GDK lacks gives none.
  auto monitor = monitor_by_connector(display, location->monitor);
  if (!monitor) return std::nullopt;
  return TargetPlacement{monitor, location->x, location->y, location->w, location->h};
}

Glib::RefPtr<Gdk::Monitor> focused_monitor(const Glib::RefPtr<Gdk::Display>& display) {
  const auto outputs = monitors();
  // Only the first focused monitor is tried; if GDK does not know its connector the result is
  // empty even when another entry would match.
  for (const auto& m : outputs)
    if (m.focused) return monitor_by_connector(display, m.name);
  return {};
}

Glib::RefPtr<Gdk::Monitor> monitor_by_connector(const Glib::RefPtr<Gdk::Display>& display,
                                                std::string_view connector) {
  if (!display) return {};
  GListModel* list = gdk_display_get_monitors(display->gobj());
  const guint n = g_list_model_get_n_items(list);
  for (guint i = 0; i < n; ++i) {
    // Each item comes with a new reference: it is handed to the returned wrapper on a match and
    // released otherwise, non-monitor items included.
    GObject* item = static_cast<GObject*>(g_list_model_get_item(list, i));
    if (!item) continue;
    if (GDK_IS_MONITOR(item)) {
      const char* name = gdk_monitor_get_connector(GDK_MONITOR(item));
      // Glib::wrap takes over the reference that g_list_model_get_item returned.
      if (name && connector == name) return Glib::wrap(GDK_MONITOR(item));
    }
    g_object_unref(item);
  }
  return {};
}

}  // namespace marlguide::services
