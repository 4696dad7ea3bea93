#include "content/commands.hpp"

#include <array>

#include "util/i18n.hpp"

namespace marlguide::content {
namespace {

// The descriptions are marked for translation and shown translated; the names are commands.
constexpr std::array<CommandEntry, 8> kCommands{{
    {"mos-update",
     N_("Update both the system (pacman) and the marl ecosystem (marlsync) in one go.")},
    {"mos-settings", N_("Open MOS Settings.")},
    {"marllaunch", N_("Open the app launcher.")},
    {"marljot", N_("Open notes/reminders.")},
    {"marltask", N_("Open the notes/task manager.")},
    {"marlwall", N_("Open the wallpaper picker.")},
    {"marlpaste", N_("Open clipboard history.")},
    {"marlnet", N_("Manage Wi-Fi profiles.")},
}};

}  // namespace

std::span<const CommandEntry> builtin_commands() { return kCommands; }

}  // namespace marlguide::content
