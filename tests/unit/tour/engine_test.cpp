// The tour engine's state table, driven through its seams: fake timers the test fires by hand,
// an overlay that records what it was asked to draw, and an in-memory state file and
// compositor that write every change into one journal, so that the order of the effects (the
// record before the compositor, the restore before the next step) is visible.

#include "ui/tour/engine.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <set>

namespace marlguide::ui::tour {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

using Journal = std::vector<std::string>;

// These timers never run by themselves. Each call records a description and callback under a
// rising id, and the test runs them one at a time through fire.
class FakeTimers final : public Timers {
 public:
  struct Timer {
    std::string what;  // "400ms" or "10s"
    std::function<void()> fire;
  };

  // The description records the delay in the unit the engine used: 400 milliseconds becomes
  // "400ms" and 10 seconds "10s". Tests pass these strings to fire and compare them with
  // pending().
  unsigned after_milliseconds(std::chrono::milliseconds delay,
                              std::function<void()> fire) override {
    return add(std::to_string(delay.count()) + "ms", std::move(fire));
  }
  unsigned after_seconds(std::uint32_t seconds, std::function<void()> fire) override {
    return add(std::to_string(seconds) + "s", std::move(fire));
  }
  void cancel(unsigned id) override {
    // Removing a source that already ran, or removing one twice, is a GLib error.
    if (!pending_.erase(id)) ADD_FAILURE() << "cancelled timer " << id << " is not pending";
  }

  // The pending timers' descriptions, oldest first.
  std::vector<std::string> pending() const {
    std::vector<std::string> out;
    for (const auto& [id, t] : pending_) out.push_back(t.what);
    return out;
  }
  // Fires the oldest pending timer with this description.
  void fire(const std::string& what) {
    // Ids rise from 1 and std::map orders by id, so the first match is the oldest. The timer is
    // erased before its callback runs, so the callback may add new timers or cancel others. A
    // timer that has fired is no longer pending, so the engine cancelling it later is reported as
    // a failure.
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
      if (it->second.what != what) continue;
      auto fire = std::move(it->second.fire);
      pending_.erase(it);
      fire();
      return;
    }
    ADD_FAILURE() << "no pending " << what << " timer";
  }

 private:
  // Returns the current id and then advances it. Because next_ starts at 1, no timer ever gets id
  // 0.
  unsigned add(std::string what, std::function<void()> fire) {
    pending_.emplace(next_, Timer{std::move(what), std::move(fire)});
    return next_++;
  }
  std::map<unsigned, Timer> pending_;
  unsigned next_ = 1;
};

// What every fake overlay drew, shared with the test after the engine dropped the overlay.
struct Screen {
  // A copy of each RenderRequest's fields, kept so tests can read it after the engine has
  // destroyed the overlay that received it.
  struct Drawn {
    std::string step;
    std::size_t index, count;
    bool last, centred_only, confirmed, hint_due;
    std::optional<services::TargetLocation> location;
  };
  std::vector<Drawn> drawn;
  int overlays_showing = 0;  // across all overlays: never more than one
  int max_showing = 0;
  // When set, render is recorded and journaled but the overlay does not become showing, so the
  // engine sees showing() stay false.
  bool nowhere_to_draw = false;
  // Must point at a journal before the first render or close. The TourEngineTest constructor sets
  // it to the fixture's journal.
  Journal* journal = nullptr;
};

class FakeOverlay final : public Overlay {
 public:
  explicit FakeOverlay(Screen& screen) : screen_(screen) {}
  // Destroying a showing overlay lowers the shared count. A restart that replaces the overlay
  // therefore keeps overlays_showing at one.
  ~FakeOverlay() override {
    if (showing_) --screen_.overlays_showing;
  }
  // Every render is recorded and journaled, even with nowhere_to_draw, so tests can count attempts
  // apart from what is on screen. The count rises only when this overlay first becomes showing, so
  // redrawing the same overlay keeps it at one.
  void render(const RenderRequest& r) override {
    screen_.drawn.push_back(
        {r.step.id, r.index, r.count, r.last, r.centred_only, r.confirmed, r.hint_due, r.location});
    screen_.journal->push_back("render " + r.step.id + (r.centred_only ? " centred" : ""));
    if (screen_.nowhere_to_draw) return;
    if (!showing_) ++screen_.overlays_showing;
    showing_ = true;
    screen_.max_showing = std::max(screen_.max_showing, screen_.overlays_showing);
  }
  void close() override {
    screen_.journal->push_back("close");
    if (showing_) --screen_.overlays_showing;
    showing_ = false;
  }
  bool showing() const override { return showing_; }

 private:
  Screen& screen_;
  bool showing_ = false;
};

class FakeCompositor final : public Compositor {
 public:
  explicit FakeCompositor(Journal& journal) : journal_(journal) {}
  // A target absent from present is reported missing. A present target without an entry in where
  // gets the fixed default location that AMissingTargetIsPolledUntilItAppears expects.
  std::optional<services::TargetLocation> locate(const services::StepTarget& target) override {
    if (target.kind == services::StepTarget::Kind::Nothing)
      ADD_FAILURE() << "a step without a target is never looked for";
    if (!present.contains(target.text)) return std::nullopt;
    const auto it = where.find(target.text);
    return it != where.end() ? it->second : services::TargetLocation{"DP-1", 10, 20, 300, 200};
  }
  // Journals "bind <key text> -> <command>"; the answer waits until the test gives it.
  void replace_binding(const services::KeyCombo& combo, std::string command,
                       std::string description, std::function<void(bool)> done) override {
    journal_.push_back("bind " + services::lua_key_text(combo) + " -> " + command);
    descriptions.push_back(std::move(description));
    answers.push_back(std::move(done));
  }
  // Answers the oldest binding call still waiting.
  void answer(bool ok) {
    // ASSERT_FALSE in a void helper returns from answer only; the calling test continues.
    ASSERT_FALSE(answers.empty());
    auto done = std::move(answers.front());
    // The callback is removed before it runs, so it can queue another binding call without
    // disturbing the list.
    answers.erase(answers.begin());
    done(ok);
  }
  void launch_detached(std::string_view command) override {
    journal_.push_back("launch " + std::string(command));
  }
  // Target texts that locate reports as present. Window classes and namespaces share this one set.
  std::set<std::string> present;
  // The description of every binding call, in call order.
  std::vector<std::string> descriptions;
  std::map<std::string, services::TargetLocation> where;
  // Completion callbacks of binding calls not yet answered, oldest first, consumed by answer().
  std::vector<std::function<void(bool)>> answers;

 private:
  Journal& journal_;
};

class FakeState final : public StateStore {
 public:
  explicit FakeState(Journal& journal) : journal_(journal) {}
  std::int64_t onboarding_step() override { return step; }
  // The write is journaled before it is stored, so tests see it in order against overlay and
  // compositor calls.
  void set_onboarding_step(std::uint64_t index) override {
    journal_.push_back("step " + std::to_string(index));
    step = static_cast<std::int64_t>(index);
  }
  void set_onboarding_completed(bool value) override {
    journal_.push_back(value ? "completed" : "not completed");
    completed = value;
  }
  std::optional<Pending> pending_rebind() override { return pending; }
  // The attempt is journaled even when read_only refuses it. The false result tells the engine
  // that no way back was stored.
  bool set_pending_rebind(std::string_view key, std::string_view original) override {
    journal_.push_back("record " + std::string(key) + " " + std::string(original));
    if (read_only) return false;
    pending = Pending{std::string(key), std::string(original)};
    return true;
  }
  void clear_pending_rebind() override {
    journal_.push_back("clear");
    pending.reset();
  }

  // Signed, so tests can save negative or out-of-range steps that the engine must clamp when it
  // starts.
  std::int64_t step = 0;
  // Stays nullopt until the engine writes completion, so a test can tell "never written" apart
  // from false.
  std::optional<bool> completed;
  std::optional<Pending> pending;
  bool read_only = false;

 private:
  Journal& journal_;
};

class FakeContent final : public Content {
 public:
  std::vector<content::Step> load_tour() override { return steps; }
  std::vector<content::Keybind> load_keybinds() override { return binds; }
  std::vector<content::Step> steps;
  std::vector<content::Keybind> binds;
};

// Only id, title and body are set, so the step has no target, launch command, event, timeout or
// rebind.
content::Step step(std::string id) {
  content::Step s;
  s.id = std::move(id);
  s.title = "Title of " + s.id;
  s.body = "Body.";
  return s;
}

// The last field is the binding's action. The "exec," prefix makes a binding that starts command,
// the only kind the rebind tests expect the engine to replace.
content::Keybind exec_bind(std::string combo, std::string command) {
  return {std::move(combo), "", "", std::nullopt, "exec," + std::move(command)};
}

class TourEngineTest : public ::testing::Test {
 protected:
  // Overlays journal through screen, so the pointer is set before any test can start the engine.
  TourEngineTest() { screen.journal = &journal; }

  void start() { engine.start(std::make_unique<FakeOverlay>(screen)); }
  // The steps a..e, none with a target or an event.
  void five_plain_steps() {
    for (const char* id : {"a", "b", "c", "d", "e"}) content.steps.push_back(step(id));
  }
  const Screen::Drawn& last_drawn() { return screen.drawn.back(); }

  Journal journal;
  Screen screen;
  FakeTimers timers;
  FakeCompositor compositor{journal};
  FakeState state{journal};
  FakeContent content;
  // Declared after everything it references. Members are built in declaration order, so journal
  // exists before compositor and state take references to it, and all four seams exist before the
  // engine is built.
  TourEngine engine{{timers, compositor, state, content}};
};

TEST_F(TourEngineTest, StartsAtTheSavedStepClampedAsUnsigned) {
  five_plain_steps();
  struct Case {
    std::int64_t saved;
    std::size_t entered;
  };
  // Saved steps past the end clamp to the last index, 4. Read as unsigned, a negative value is
  // huge, so -1 and the int64 minimum also clamp to 4 rather than 0.
  for (const auto [saved, entered] : {Case{0, 0}, Case{2, 2}, Case{4, 4}, Case{7, 4}, Case{-1, 4},
                                      Case{std::numeric_limits<std::int64_t>::min(), 4}}) {
    state.step = saved;
    start();
    ASSERT_TRUE(engine.active());
    EXPECT_EQ(engine.index(), entered) << "saved " << saved;
    // The clamped index is written back to the state store when the step is entered.
    EXPECT_EQ(state.step, static_cast<std::int64_t>(entered)) << "saved " << saved;
    EXPECT_EQ(last_drawn().index, entered);
    EXPECT_EQ(last_drawn().count, 5u);
    EXPECT_EQ(last_drawn().last, entered == 4);
  }
  // Six starts never show two overlays at once: each start's new overlay only counts after the
  // previous one has stopped showing.
  EXPECT_EQ(screen.max_showing, 1) << "a restart replaces the overlay on screen";
  EXPECT_EQ(state.completed, std::nullopt);
}

TEST_F(TourEngineTest, AnEmptyTourChangesNothing) {
  start();
  EXPECT_FALSE(engine.active());
  // An empty tour writes no step, draws nothing and arms no timer.
  EXPECT_THAT(journal, IsEmpty());
  EXPECT_THAT(timers.pending(), IsEmpty());

  // Nor does it stop a tour that is already running.
  content.steps = {step("a"), step("b")};
  start();
  engine.next_step();
  content.steps.clear();
  journal.clear();
  // Starting again with no steps leaves the running tour at step 1, with its overlay and no
  // writes.
  start();
  EXPECT_TRUE(engine.active());
  EXPECT_EQ(engine.index(), 1u);
  EXPECT_EQ(screen.overlays_showing, 1);
  EXPECT_THAT(journal, IsEmpty());
}

TEST_F(TourEngineTest, NextBackAndFinishMoveThroughTheSteps) {
  content.steps = {step("a"), step("b"), step("c")};
  start();
  // Back on the first step keeps index 0.
  engine.previous_step();
  EXPECT_EQ(engine.index(), 0u) << "no step before the first";
  engine.next_step();
  engine.next_step();
  EXPECT_EQ(engine.index(), 2u);
  EXPECT_TRUE(last_drawn().last);
  engine.previous_step();
  EXPECT_EQ(engine.index(), 1u);
  EXPECT_FALSE(last_drawn().last);
  engine.next_step();
  journal.clear();
  // Next on the last step finishes the tour. The overlay closes before completion is written, and
  // the saved step is left at 2.
  engine.next_step();  // "Finish"
  EXPECT_FALSE(engine.active());
  EXPECT_THAT(journal, ElementsAre("close", "completed"));
  EXPECT_EQ(state.step, 2) << "finishing leaves the saved step alone";
  EXPECT_EQ(screen.overlays_showing, 0);

  // Without a tour the buttons do nothing.
  journal.clear();
  // After finishing, every button returns without touching the overlay, state or compositor.
  engine.next_step();
  engine.previous_step();
  engine.show_me();
  engine.skip();
  EXPECT_THAT(journal, IsEmpty());
}

TEST_F(TourEngineTest, SkipEndsTheTourFromAnyStep) {
  five_plain_steps();
  state.step = 2;
  start();
  engine.skip();
  EXPECT_FALSE(engine.active());
  EXPECT_EQ(state.completed, true);
  EXPECT_EQ(state.step, 2);
  EXPECT_EQ(screen.overlays_showing, 0);
}

TEST_F(TourEngineTest, AMissingTargetIsPolledUntilItAppears) {
  auto s = step("terminal");
  s.target_window_class = "kitty";
  content.steps = {s, step("next")};
  start();
  // A missing target arms a 400 ms poll. The 10 s hint timer is armed only when the step also has
  // a launch command.
  EXPECT_THAT(timers.pending(), ElementsAre("400ms")) << "no hint without a launch command";
  EXPECT_FALSE(last_drawn().centred_only);

  timers.fire("400ms");
  EXPECT_THAT(timers.pending(), ElementsAre("400ms")) << "still missing: armed again";
  EXPECT_EQ(screen.drawn.size(), 1u);

  compositor.present.insert("kitty");
  // Once the target appears, the poll draws again with its location and re-arms itself.
  timers.fire("400ms");
  ASSERT_EQ(screen.drawn.size(), 2u);
  EXPECT_EQ(last_drawn().step, "terminal");
  EXPECT_FALSE(last_drawn().centred_only);
  EXPECT_EQ(last_drawn().location, (services::TargetLocation{"DP-1", 10, 20, 300, 200}));
  EXPECT_THAT(timers.pending(), ElementsAre("400ms")) << "a shown target is still watched";
  timers.fire("400ms");
  // Redraws happen only when the located position changes; an unchanged position draws nothing.
  EXPECT_EQ(screen.drawn.size(), 2u) << "nothing moved: nothing is drawn again";

  // A step without a target needs no poll at all.
  engine.next_step();
  // Leaving a targeted step cancels its poll, and a step without a target arms none.
  EXPECT_THAT(timers.pending(), IsEmpty());
}

TEST_F(TourEngineTest, TheSpotlightFollowsATargetThatMovesOrGoes) {
  auto s = step("terminal");
  s.target_window_class = "kitty";
  s.launch = "kitty";
  content.steps = {s};
  compositor.present.insert("kitty");
  start();
  // Although a launch command is set, a target present at start arms no hint timer.
  EXPECT_THAT(timers.pending(), ElementsAre("400ms")) << "present at once: no hint timer";
  ASSERT_TRUE(last_drawn().location.has_value());

  // Opening a second window retiles the first: drawn again where it is now.
  compositor.where["kitty"] = {"DP-1", 960, 0, 960, 1080};
  timers.fire("400ms");
  EXPECT_EQ(last_drawn().location, compositor.where["kitty"]);
  const auto renders = screen.drawn.size();

  // Closed: the centred card again, and "Show me" ten seconds later, as for a missing window.
  compositor.present.erase("kitty");
  timers.fire("400ms");
  ASSERT_EQ(screen.drawn.size(), renders + 1);
  EXPECT_EQ(last_drawn().location, std::nullopt);
  // The hint timer is armed during the fired poll, before the poll re-arms itself. It therefore
  // has the older id and sorts first.
  EXPECT_THAT(timers.pending(), ElementsAre("10s", "400ms"));
  timers.fire("10s");
  EXPECT_TRUE(last_drawn().hint_due);

  // Back again, on another monitor.
  compositor.present.insert("kitty");
  compositor.where["kitty"] = {"DP-2", 5, 6, 70, 80};
  timers.fire("400ms");
  EXPECT_EQ(last_drawn().location, compositor.where["kitty"]);
}

TEST_F(TourEngineTest, ANamespaceTargetTakesPrecedenceOverAWindowClass) {
  auto s = step("panel");
  s.target_namespace = "waybar";
  s.target_window_class = "kitty";
  // step_target prefers the namespace when both a namespace and a window class are set.
  EXPECT_EQ(step_target(s).kind, services::StepTarget::Kind::Namespace);
  EXPECT_EQ(step_target(s).text, "waybar");
  compositor.present.insert("kitty");
  content.steps = {s};
  start();
  // Only the kitty window is present, and it does not satisfy the namespace target, so the step
  // polls.
  EXPECT_THAT(timers.pending(), ElementsAre("400ms"));
  compositor.present.insert("waybar");
  compositor.where["waybar"] = {"DP-1", 0, 0, 1920, 30};
  timers.fire("400ms");
  EXPECT_EQ(last_drawn().location, compositor.where["waybar"]);
}

TEST_F(TourEngineTest, TheHintIsDueAfterTenSecondsOnlyWhileUnconfirmed) {
  auto s = step("terminal");
  s.target_window_class = "kitty";
  s.launch = "kitty --hold";
  content.steps = {s};
  start();
  // The poll is armed before the hint timer, so it has the older id.
  EXPECT_THAT(timers.pending(), ElementsAre("400ms", "10s"));
  EXPECT_FALSE(last_drawn().hint_due);

  timers.fire("10s");
  EXPECT_TRUE(engine.hint_due());
  EXPECT_TRUE(last_drawn().hint_due);
  EXPECT_FALSE(last_drawn().centred_only);
  EXPECT_THAT(timers.pending(), ElementsAre("400ms")) << "the poll goes on";

  journal.clear();
  // Show me runs the launch command exactly as written and stays on the same step.
  engine.show_me();
  EXPECT_THAT(journal, ElementsAre("launch kitty --hold"));
  EXPECT_EQ(engine.index(), 0u);
}

TEST_F(TourEngineTest, AConfirmedStepGetsNoHint) {
  auto s = step("terminal");
  s.target_window_class = "kitty";
  s.launch = "kitty";
  s.success_event = "terminal-opened";
  content.steps = {s};
  start();
  engine.event("terminal-opened");
  const auto renders = screen.drawn.size();
  // The hint timer still fires after confirmation, but the engine neither marks the hint due nor
  // redraws.
  timers.fire("10s");
  EXPECT_FALSE(engine.hint_due());
  EXPECT_EQ(screen.drawn.size(), renders);
}

TEST_F(TourEngineTest, TheSuccessTimeoutMovesOnOnlyForStepsWithoutAnEvent) {
  auto timed = step("timed");
  timed.success_timeout_seconds = 20;
  auto both = step("both");
  both.success_timeout_seconds = 20;
  both.success_event = "done";
  content.steps = {timed, both, timed};
  start();
  // A step with only a timeout arms just that timer, described in seconds.
  EXPECT_THAT(timers.pending(), ElementsAre("20s"));
  timers.fire("20s");
  EXPECT_EQ(engine.index(), 1u);
  // A step that has an event gets no timeout timer, even when it also has a timeout.
  EXPECT_THAT(timers.pending(), IsEmpty()) << "the event alone completes this step";

  engine.event("done");
  EXPECT_EQ(engine.index(), 1u) << "an event confirms, it never advances";
  engine.next_step();
  EXPECT_EQ(engine.index(), 2u);
  timers.fire("20s");
  // On the last step the timeout acts like Finish. It writes completion and leaves the saved step
  // at 2.
  EXPECT_FALSE(engine.active()) << "after the last step the timeout ends the tour";
  EXPECT_EQ(state.completed, true);
  EXPECT_EQ(state.step, 2);
}

TEST_F(TourEngineTest, ATimeoutPastTheTimersRangeWaitsAsLongAsItCan) {
  auto s = step("forever");
  // 2^32 seconds does not fit the uint32_t that after_seconds takes. The engine clamps it to
  // 4294967295, the largest uint32_t, instead of letting it wrap to 0.
  s.success_timeout_seconds = std::uint64_t{1} << 32;
  content.steps = {s, step("b")};
  start();
  EXPECT_THAT(timers.pending(), ElementsAre("4294967295s"));
}

TEST_F(TourEngineTest, LeavingAStepCancelsItsRunningTimersOnly) {
  auto s = step("terminal");
  s.target_window_class = "kitty";
  s.launch = "kitty";
  auto timed = step("timed");
  timed.success_timeout_seconds = 5;
  content.steps = {s, timed};
  start();
  // After this fire only the poll is pending, so leaving the step must cancel only the poll.
  // FakeTimers fails the test if the engine cancels the fired timer.
  timers.fire("10s");  // the hint timer is gone; cancelling it now would be an error
  engine.next_step();
  EXPECT_THAT(timers.pending(), ElementsAre("5s"));
  engine.previous_step();
  // Going back enters the step afresh, so both its timers are armed again.
  EXPECT_THAT(timers.pending(), ElementsAre("400ms", "10s"));
  engine.skip();
  EXPECT_THAT(timers.pending(), IsEmpty());
}

TEST_F(TourEngineTest, TheEventConfirmsTheCurrentStepOnce) {
  auto s = step("launcher");
  s.success_event = "launcher-opened";
  content.steps = {step("first"), s, step("last")};
  // An event with no tour running is ignored and writes nothing.
  engine.event("launcher-opened");
  EXPECT_FALSE(engine.active()) << "no tour: nothing";
  EXPECT_THAT(journal, IsEmpty());

  start();
  engine.event("launcher-opened");
  // The event belongs to step 1, so it does not confirm step 0.
  EXPECT_FALSE(engine.confirmed()) << "the event of another step";
  engine.next_step();
  engine.event("Launcher-opened");
  engine.event("launcher-opened ");
  // Names that differ by case or by a trailing space do not confirm.
  EXPECT_FALSE(engine.confirmed()) << "names compare exactly";
  const auto renders = screen.drawn.size();
  engine.event("launcher-opened");
  EXPECT_TRUE(engine.confirmed());
  EXPECT_EQ(engine.index(), 1u);
  // Confirmation draws the card once more, this time with confirmed set.
  ASSERT_EQ(screen.drawn.size(), renders + 1);
  EXPECT_TRUE(last_drawn().confirmed);
  EXPECT_TRUE(last_drawn().centred_only);

  engine.event("launcher-opened");
  EXPECT_EQ(screen.drawn.size(), renders + 1) << "a repeated event changes nothing";
  EXPECT_EQ(screen.max_showing, 1);

  engine.next_step();
  EXPECT_FALSE(engine.confirmed()) << "a new step starts unconfirmed";
}

// A repeated event draws again when the overlay reports it is not showing, here because the first
// draws found nowhere to draw.
TEST_F(TourEngineTest, ARepeatedEventDrawsAgainWhenNothingIsOnScreen) {
  auto s = step("launcher");
  s.success_event = "launcher-opened";
  content.steps = {s};
  screen.nowhere_to_draw = true;
  start();
  engine.event("launcher-opened");
  const auto renders = screen.drawn.size();
  screen.nowhere_to_draw = false;
  engine.event("launcher-opened");
  EXPECT_EQ(screen.drawn.size(), renders + 1);
  EXPECT_EQ(screen.overlays_showing, 1);
}

class TemporaryRebindTest : public TourEngineTest {
 protected:
  void SetUp() override {
    // "super + 1" is used by no step. "super + space" runs fuzzel. "super + 2" has no action, so
    // it starts no program.
    content.binds = {exec_bind("super + 1", "ignored"), exec_bind("super + space", "fuzzel"),
                     content::Keybind{"super + 2", "", "", std::nullopt, std::nullopt}};
    auto launcher = step("launcher");
    launcher.success_event = "launcher-opened";
    // Written differently from the keybind's "super + space", yet the journal shows it matched to
    // the fuzzel binding. The recorded key is "SUPER,SPACE".
    launcher.rebind_combo = "SUPER+Space";
    content.steps = {step("welcome"), launcher, step("last")};
  }
};

TEST_F(TemporaryRebindTest, TheRecordIsWrittenBeforeTheKeyIsReboundAndUndoneBeforeTheNextStep) {
  start();
  journal.clear();
  engine.next_step();
  // On entering the step, the key and its original action are recorded before the binding call.
  // The new binding runs the original command and then reports the step's event through marlguide.
  EXPECT_THAT(journal, ElementsAre("close", "step 1", "render launcher",
                                   "record SUPER,SPACE SUPER,SPACE,exec,fuzzel",
                                   "bind SUPER + space -> fuzzel ; marlguide --tour-event "
                                   "launcher-opened"));
  compositor.answer(true);
  EXPECT_TRUE(state.pending.has_value());
  journal.clear();
  engine.next_step();
  // On leaving, the original binding is put back and the record cleared before the overlay closes
  // and the next step is saved.
  EXPECT_THAT(journal, ElementsAre("bind SUPER + space -> fuzzel", "clear", "close", "step 2",
                                   "render last"));
  EXPECT_EQ(state.pending, std::nullopt);
  // The step's binding says whose it is in the compositor's list; the user's own, put back,
  // says nothing of the kind.
  EXPECT_THAT(compositor.descriptions, ElementsAre("MOS Help: temporary binding for the tour", ""));
}

TEST_F(TemporaryRebindTest, ARefusedRebindLeavesNoRecordAndTheStepGoesOn) {
  state.step = 1;
  start();
  // The record is written as soon as the step is entered, before the compositor answers.
  ASSERT_TRUE(state.pending.has_value());
  compositor.answer(false);
  // A refusal means nothing was replaced, so the record is removed at once.
  EXPECT_EQ(state.pending, std::nullopt) << "nothing was replaced, so nothing is to be put back";
  journal.clear();
  engine.next_step();
  EXPECT_EQ(engine.index(), 2u);
  for (const auto& line : journal) EXPECT_THAT(line, ::testing::Not(HasSubstr("bind")));
  // A reload has nothing to make again either.
  engine.previous_step();
  // Going back to the step makes a new binding call, also refused, so no binding is left for a
  // reload to make again.
  compositor.answer(false);
  journal.clear();
  engine.compositor_reloaded();
  EXPECT_THAT(journal, IsEmpty());
}

TEST_F(TemporaryRebindTest, ALateRefusalOfAnEarlierStepLeavesTheNewRecordAlone) {
  state.step = 1;
  start();
  engine.next_step();  // the put-back is queued behind the rebind
  engine.previous_step();
  ASSERT_TRUE(state.pending.has_value());
  // This answer belongs to the first entry, but the record now belongs to the second entry. The
  // engine must keep the late refusal from clearing the current record.
  compositor.answer(false);  // the first step's rebind, refused long after
  EXPECT_TRUE(state.pending.has_value()) << "the record of the step now shown stays";
}

TEST_F(TemporaryRebindTest, AReloadMakesTheStepsBindingAgainWhileItIsWanted) {
  state.step = 1;
  start();
  compositor.answer(true);
  journal.clear();
  // While the step is current and its binding was accepted, a compositor reload repeats the same
  // binding call.
  engine.compositor_reloaded();
  EXPECT_THAT(journal,
              ElementsAre("bind SUPER + space -> fuzzel ; marlguide --tour-event launcher-opened"));
  engine.next_step();
  journal.clear();
  engine.compositor_reloaded();
  EXPECT_THAT(journal, IsEmpty()) << "the step is left: the user's own binding is back";
}

TEST_F(TemporaryRebindTest, EveryWayOutOfTheStepPutsTheBindingBack) {
  // Each way out starts at step 1 with the binding call never answered. The put-back and the clear
  // must still come first.
  const auto restored = [&](const std::function<void()>& leave) {
    state.step = 1;
    start();
    journal.clear();
    leave();
    // Put back and forgotten before anything else happens.
    return journal.size() >= 2 && journal[0] == "bind SUPER + space -> fuzzel" &&
           journal[1] == "clear";
  };
  EXPECT_TRUE(restored([&] { engine.previous_step(); })) << "Back";
  EXPECT_TRUE(restored([&] { engine.skip(); })) << "Skip tour";
  EXPECT_TRUE(restored([&] { engine.restore_pending_rebind(); })) << "shutdown";
  EXPECT_TRUE(restored([&] { start(); })) << "a restart";
}

TEST_F(TemporaryRebindTest, ARecordLeftByACrashIsPutBackAtTheNextStart) {
  state.pending = StateStore::Pending{"SUPER,E", "SUPER,E,exec,thunar"};
  content.steps.clear();
  start();
  // With no tour at all, start still puts back a leftover record. The command is taken from the
  // part after "exec,", and the record is then cleared.
  EXPECT_THAT(journal, ElementsAre("bind SUPER + E -> thunar", "clear"));
  engine.restore_pending_rebind();
  // The record was cleared, so a later restore has nothing to do.
  EXPECT_THAT(journal, ElementsAre("bind SUPER + E -> thunar", "clear")) << "only once";
}

TEST_F(TemporaryRebindTest, ARecordThatDescribesNoProgramIsReportedAndForgotten) {
  state.pending = StateStore::Pending{"SUPER,E", "SUPER,E,workspace,2"};
  content.steps.clear();
  ::testing::internal::CaptureStderr();
  start();
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The recorded action starts no program, so nothing is rebound. The record is only cleared, and
  // a message goes to stderr.
  EXPECT_THAT(journal, ElementsAre("clear"));
  EXPECT_THAT(err, HasSubstr("marlguide: the key binding recorded in the state file"));
}

TEST_F(TemporaryRebindTest, KeysThatDoNotStartAProgramAreLeftAlone) {
  // "super + 2" has no action and "super + 3" is not among the keybinds, so neither gets a record
  // or a binding. The journal is not cleared between rounds, so the check covers both.
  for (const char* combo : {"super + 2", "super + 3"}) {
    content.steps[1].rebind_combo = combo;
    state.step = 1;
    start();
    EXPECT_FALSE(state.pending.has_value()) << combo;
    for (const auto& line : journal) EXPECT_THAT(line, ::testing::Not(HasSubstr("bind"))) << combo;
  }
  // A combination without an event is not rebound either.
  content.steps[1].rebind_combo = "super + space";
  content.steps[1].success_event.reset();
  start();
  EXPECT_FALSE(state.pending.has_value());
}

TEST_F(TemporaryRebindTest, AnUnsafeEventNameNeverReachesTheCompositor) {
  for (const char* hostile :
       {"x; touch /tmp/owned", "$(touch /tmp/owned)", "a'b", "`id`", "a b", "a#b"}) {
    content.steps[1].success_event = hostile;
    state.step = 1;
    journal.clear();
    ::testing::internal::CaptureStderr();
    start();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(state.pending, std::nullopt) << hostile;
    for (const auto& line : journal)
      EXPECT_THAT(line, ::testing::Not(HasSubstr("bind"))) << hostile;
    EXPECT_THAT(err, HasSubstr("marlguide: tour step \"launcher\": the event name")) << hostile;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;

    // The step itself still works: the name can arrive by other means and confirm it.
    engine.event(hostile);
    EXPECT_TRUE(engine.confirmed()) << hostile;
  }
}

TEST_F(TemporaryRebindTest, WithoutAStoredWayBackTheKeyIsNotRebound) {
  state.read_only = true;
  state.step = 1;
  start();
  // The record was attempted but not stored, so the key is not rebound and the tour keeps running.
  EXPECT_THAT(journal, ::testing::Contains(HasSubstr("record SUPER,SPACE")));
  for (const auto& line : journal) EXPECT_THAT(line, ::testing::Not(HasSubstr("bind")));
  EXPECT_TRUE(engine.active()) << "the tour goes on without the rebind";
}

TEST_F(TemporaryRebindTest, PuttingTheTourAwayKeepsItsProgressAndGivesTheKeyBack) {
  state.step = 1;
  start();
  journal.clear();
  engine.put_away();
  EXPECT_FALSE(engine.active());
  // Putting away puts the key back and clears the record before closing. It writes neither
  // completion nor a new step, and it cancels the step's timers.
  EXPECT_THAT(journal, ElementsAre("bind SUPER + space -> fuzzel", "clear", "close"));
  EXPECT_EQ(state.completed, std::nullopt) << "not completed: autostart shows it again";
  EXPECT_EQ(state.step, 1);
  EXPECT_THAT(timers.pending(), IsEmpty());

  // The next start resumes at the same step.
  start();
  EXPECT_EQ(engine.index(), 1u);
  journal.clear();
  engine.put_away();
  // With no tour active, put_away does nothing, so "close" is journaled only once.
  engine.put_away();  // without a tour: nothing
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "close"), 1);
}

TEST_F(TourEngineTest, DiscardTakesTheTourDownWithoutRecordingAnything) {
  auto s = step("terminal");
  s.target_window_class = "kitty";
  s.launch = "kitty";
  content.steps = {s};
  start();
  journal.clear();
  engine.discard();
  EXPECT_FALSE(engine.active());
  EXPECT_THAT(timers.pending(), IsEmpty());
  // Discard only closes the overlay. It writes no step or completion and cancels the poll and the
  // hint timer.
  EXPECT_THAT(journal, ElementsAre("close"));
  EXPECT_EQ(screen.overlays_showing, 0);
}

}  // namespace
}  // namespace marlguide::ui::tour
