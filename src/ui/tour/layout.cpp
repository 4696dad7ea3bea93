#include "ui/tour/layout.hpp"

#include <format>

#include "util/i18n.hpp"

namespace marlguide::ui::tour {

std::optional<OverlayPlan> plan_overlay(const RenderRequest& request, std::optional<Rect> target,
                                        MonitorSize monitor) {
  OverlayPlan plan;
  if (target) {
    if (fills_monitor(*target, monitor)) return std::nullopt;
    plan.strips = mask_strips(*target, monitor);
    plan.callout.margins = callout_margins(*target, monitor);
  } else {
    plan.full_mask = true;
    // "Show me" only makes sense while the target is missing, and not once the step is done.
    plan.callout.hint_row = request.hint_due && !request.confirmed && request.step.launch;
  }
  plan.callout.confirmed_line = request.confirmed;
  // TRANSLATORS: the tour's progress, "Step 2 of 5".
  plan.callout.counter = format_translated(N_("Step {} of {}"), request.index + 1, request.count);
  plan.callout.back_sensitive = request.index > 0;
  // TRANSLATORS: the tour's main button, on its last step and on every other.
  plan.callout.main_label = request.last ? C_("tour", "Finish") : C_("tour", "Next");
  plan.callout.takes_keyboard = !request.step.success_event && !request.step.target_window_class;
  plan.callout.focus_main = request.confirmed || plan.callout.takes_keyboard;
  return plan;
}

}  // namespace marlguide::ui::tour
