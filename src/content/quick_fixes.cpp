#include "content/quick_fixes.hpp"

#include "util/i18n.hpp"

namespace marlguide::content {
namespace {

constexpr QuickFix kQuickFixes[] = {
    {N_("Fix sound"),
     "systemctl --user restart wireplumber pipewire pipewire.socket pipewire-pulse "
     "pipewire-pulse.socket"},
    {N_("Reconnect Wi-Fi"), "nmcli radio wifi off && sleep 1 && nmcli radio wifi on"},
    // The updater asks questions and a snapshot needs the administrator's password: both run
    // in a terminal, where the user sees them through.
    {N_("Update everything"), "kitty --hold mos-update"},
    {N_("Create backup"),
     "kitty --hold pkexec snapper -c root create --description 'marlguide manual backup'"},
};

}  // namespace

std::span<const QuickFix> quick_fixes() { return kQuickFixes; }

}  // namespace marlguide::content
