#pragma once

// hyprctl run without blocking the main loop: the answer comes back through the loop, so a
// slow or stuck compositor never holds up a frame.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "services/hyprland_json.hpp"

namespace marlguide::services {

// What one hyprctl run gave.
struct HyprctlAnswer {
  std::string text;                    // standard output (and error, when merged)
  std::optional<std::string> failure;  // why it did not run or gave no answer in time
  bool exited_ok = false;              // ended by itself with status 0
  // hyprctl's own failures (no socket, no answer within its five seconds) end with status 1
  // to 6 and no reply from Hyprland; a reply ends with 0, or 7 after an error since 0.56.
  bool unanswered = false;
};

// Whether the answer takes standard error in with standard output (configuration calls, whose
// refusals may come either way) or only standard output (JSON queries).
enum class HyprctlOutput { Merged, OutputOnly };

// Starts "hyprctl" with `args` (LC_ALL and LANG set to "C") and calls `done` from the main
// loop once it has ended, or failed to start, or been killed after `limit`. `done` is never
// called before this returns.
void run_hyprctl(std::vector<std::string> args, HyprctlOutput output,
                 std::function<void(HyprctlAnswer)> done,
                 std::chrono::milliseconds limit = std::chrono::milliseconds(3000));

// The live binding list, `hyprctl -j binds`, decoded strictly; none when hyprctl is missing,
// fails, or answers anything but such a list. Nothing is reported.
void query_binds(std::function<void(std::optional<std::vector<Bind>>)> done);

// The same decoding for an answer already in hand.
std::optional<std::vector<Bind>> binds_from_answer(const HyprctlAnswer& answer);

}  // namespace marlguide::services
