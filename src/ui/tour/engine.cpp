#include "ui/tour/engine.hpp"

#include <algorithm>
#include <format>
#include <limits>

#include "ui/keybind_merge.hpp"
#include "ui/tour/rebind.hpp"
#include "util/message.hpp"

namespace marlguide::ui::tour {

services::StepTarget step_target(const content::Step& step) {
  using Kind = services::StepTarget::Kind;
  if (step.target_namespace) return {Kind::Namespace, *step.target_namespace};
  if (step.target_window_class) return {Kind::WindowClass, *step.target_window_class};
  return {Kind::Nothing, {}};
}

namespace {

// A name from a file, quoted for a message: quotes and backslashes escaped, and every byte
// outside printable ASCII written as \xNN so that the message stays one readable line.
std::string printable(std::string_view text) {
  std::string out = "\"";
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\')
      out += std::format("\\{}", static_cast<char>(c));
    else if (c < 0x20 || c >= 0x7f)
      out += std::format("\\x{:02x}", c);
    else
      out += static_cast<char>(c);
  }
  return out + "\"";
}

}  // namespace

TourEngine::TourEngine(Seams seams) : seams_(seams) {}

TourEngine::~TourEngine() { discard(); }

std::size_t TourEngine::index() const { return state_ ? state_->index : 0; }
bool TourEngine::confirmed() const { return state_ && state_->confirmed; }
bool TourEngine::hint_due() const { return state_ && state_->hint_due; }

void TourEngine::start(std::unique_ptr<Overlay> overlay) {
  restore_pending_rebind();
  std::vector<content::Step> steps = seams_.content.load_tour();
  if (steps.empty()) return;
  const std::int64_t saved = seams_.state.onboarding_step();

  if (state_) {
    cancel_timers();
    close_overlay();
    state_.reset();
  }
  state_.emplace();
  state_->steps = std::move(steps);
  state_->binds = seams_.content.load_keybinds();
  state_->overlay = std::move(overlay);

  // Compared as unsigned: a negative saved step is far past the end and so gives the last.
  const std::size_t last = state_->steps.size() - 1;
  enter_step(static_cast<std::size_t>(
      std::min<std::uint64_t>(static_cast<std::uint64_t>(saved), std::uint64_t{last})));
}

void TourEngine::enter_step(std::size_t i) {
  if (!state_) {
    report("enter_step called with no active tour");
    return;
  }
  restore_pending_rebind();
  cancel_timers();
  close_overlay();
  state_->index = i;
  state_->confirmed = false;
  state_->hint_due = false;
  seams_.state.set_onboarding_step(i);
  const content::Step& step = state_->steps[i];
  const auto target = step_target(step);
  const bool has_target = target.kind != services::StepTarget::Kind::Nothing;
  state_->location = has_target ? seams_.compositor.locate(target) : std::nullopt;
  render(false);

  // A step with a target is watched for as long as it is shown: the target may be missing
  // yet, may move, or may go away again.
  if (has_target) {
    arm_poll(i);
    if (!state_->location && step.launch)
      state_->hint_source = seams_.timers.after_seconds(kHintSeconds, [this, i] { hint_fired(i); });
  }
  if (step.rebind_combo && step.success_event) install_rebind(step);
  if (!step.success_event && step.success_timeout_seconds) {
    // A wait longer than the timer can count is as good as forever; wrapping it round would
    // turn it into one that is over at once.
    const auto seconds = static_cast<std::uint32_t>(std::min<std::uint64_t>(
        *step.success_timeout_seconds, std::numeric_limits<std::uint32_t>::max()));
    state_->timeout_source = seams_.timers.after_seconds(seconds, [this, i] { timeout_fired(i); });
  }
}

void TourEngine::install_rebind(const content::Step& step) {
  const auto match = content::find_keybind(state_->binds, *step.rebind_combo);
  if (!match) return;
  if (!safe_event_name(*step.success_event)) {
    report(
        "tour step {}: the event name {} may hold only letters, digits, '.', '_' and '-'; "
        "its key is not rebound",
        printable(step.id), printable(*step.success_event));
    return;
  }
  auto rebind = temporary_rebind(match->combo, match->dispatcher, *step.success_event);
  if (!rebind) return;
  // The way back is stored before the compositor is touched; without it the user's key would
  // stay replaced for the rest of the session.
  if (!seams_.state.set_pending_rebind(rebind->keys, rebind->saved)) return;
  state_->rebind = std::move(*rebind);
  request_rebind();
}

void TourEngine::request_rebind() {
  const unsigned token = ++rebind_token_;
  std::weak_ptr<bool> alive = alive_;
  seams_.compositor.replace_binding(state_->rebind->combo, state_->rebind->command,
                                    kTourBindingDescription, [this, alive, token](bool ok) {
                                      if (alive.lock()) rebind_answered(token, ok);
                                    });
}

void TourEngine::rebind_answered(unsigned token, bool ok) {
  if (ok || token != rebind_token_ || !state_ || !state_->rebind) return;
  // Refused: the user's binding was never touched, so there is nothing to put back, and a
  // record saying otherwise would later bind the key a second time. The step goes on
  // without it; "Next" still moves on.
  const auto pending = seams_.state.pending_rebind();
  if (pending && pending->key == state_->rebind->keys && pending->original == state_->rebind->saved)
    seams_.state.clear_pending_rebind();
  state_->rebind.reset();
}

void TourEngine::forget_rebind() {
  ++rebind_token_;
  if (state_) state_->rebind.reset();
}

void TourEngine::compositor_reloaded() {
  if (state_ && state_->rebind) request_rebind();
}

void TourEngine::end_tour() {
  put_away();
  seams_.state.set_onboarding_completed(true);
}

void put_back_pending_rebind(StateStore& state, Compositor& compositor) {
  const auto pending = state.pending_rebind();
  if (!pending) return;
  if (auto saved = saved_binding(pending->key, pending->original))
    compositor.replace_binding(saved->combo, std::move(saved->command), {}, [](bool) {});
  else
    report("the key binding recorded in the state file cannot be put back: {}",
           printable(pending->original));
  state.clear_pending_rebind();
}

void TourEngine::restore_pending_rebind() {
  forget_rebind();
  put_back_pending_rebind(seams_.state, seams_.compositor);
}

void TourEngine::render(bool centred_only) {
  auto& s = *state_;
  s.overlay->render(RenderRequest{
      .step = s.steps[s.index],
      .index = s.index,
      .count = s.steps.size(),
      .binds = s.binds,
      .last = s.index + 1 >= s.steps.size(),
      .centred_only = centred_only,
      .confirmed = s.confirmed,
      .hint_due = s.hint_due,
      .location = s.location,
  });
}

void TourEngine::cancel_timers() {
  if (!state_) return;
  for (unsigned* slot : {&state_->poll_source, &state_->timeout_source, &state_->hint_source}) {
    if (*slot != 0) seams_.timers.cancel(*slot);
    *slot = 0;
  }
}

void TourEngine::close_overlay() {
  if (state_ && state_->overlay) state_->overlay->close();
}

void TourEngine::arm_poll(std::size_t for_index) {
  state_->poll_source =
      seams_.timers.after_milliseconds(kPollInterval, [this, for_index] { poll_tick(for_index); });
}

void TourEngine::poll_tick(std::size_t armed_for) {
  if (!state_) return;
  state_->poll_source = 0;
  if (state_->index != armed_for) return;
  const content::Step& step = state_->steps[state_->index];
  auto now = seams_.compositor.locate(step_target(step));
  if (now != state_->location) {
    const bool lost = state_->location && !now;
    state_->location = std::move(now);
    // Gone again: as for a target missing from the start, "Show me" is offered after a while.
    if (lost && step.launch && !state_->confirmed && !state_->hint_due && !state_->hint_source)
      state_->hint_source =
          seams_.timers.after_seconds(kHintSeconds, [this, armed_for] { hint_fired(armed_for); });
    render(false);
  }
  arm_poll(armed_for);
}

void TourEngine::hint_fired(std::size_t armed_for) {
  if (!state_) return;
  state_->hint_source = 0;
  if (state_->index != armed_for || state_->confirmed) return;
  state_->hint_due = true;
  render(false);
}

void TourEngine::timeout_fired(std::size_t armed_for) {
  if (!state_) return;
  state_->timeout_source = 0;
  if (state_->index != armed_for) return;
  advance();
}

void TourEngine::advance() {
  if (state_->index + 1 < state_->steps.size())
    enter_step(state_->index + 1);
  else
    end_tour();
}

void TourEngine::event(std::string_view name) {
  if (!state_) return;
  if (state_->confirmed && state_->overlay->showing()) return;
  const auto& expected = state_->steps[state_->index].success_event;
  if (!expected || *expected != name) return;
  state_->confirmed = true;
  render(true);
}

void TourEngine::previous_step() {
  if (state_ && state_->index > 0) enter_step(state_->index - 1);
}

void TourEngine::next_step() {
  if (state_) advance();
}

void TourEngine::skip() {
  if (state_) end_tour();
}

void TourEngine::put_away() {
  if (!state_) return;
  restore_pending_rebind();
  cancel_timers();
  close_overlay();
  state_.reset();
}

void TourEngine::show_me() {
  if (!state_) return;
  if (const auto& launch = state_->steps[state_->index].launch)
    seams_.compositor.launch_detached(*launch);
}

void TourEngine::discard() {
  forget_rebind();
  cancel_timers();
  close_overlay();
  state_.reset();
}

}  // namespace marlguide::ui::tour
