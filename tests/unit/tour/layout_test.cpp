// What one rendering of a step shows: which dimming, where the card goes, and which rows and
// buttons the card carries.

#include "ui/tour/layout.hpp"

#include <gtest/gtest.h>

namespace marlguide::ui::tour {
namespace {

constexpr MonitorSize kFullHd{1920, 1080};

// Tests change step_ or binds_ first and then call request(), which builds the RenderRequest from
// them.
class LayoutTest : public ::testing::Test {
 protected:
  // last is true when index is the final position: index 4 of count 5 gives 5 >= 5, and index 0 of
  // count 1 is both first and last.
  RenderRequest request(std::size_t index, std::size_t count) {
    return RenderRequest{
        .step = step_, .index = index, .count = count, .binds = binds_, .last = index + 1 >= count};
  }
  // Only id, title and body are set; every other field of the step keeps its default.
  content::Step step_ = [] {
    content::Step s;
    s.id = "s";
    s.title = "T";
    s.body = "B";
    return s;
  }();
  std::vector<content::Keybind> binds_;
};

TEST_F(LayoutTest, ATargetGetsStripsAndACardBesideIt) {
  step_.target_window_class = "kitty";
  // The counter shows index + 1, so index 1 of 5 reads "Step 2 of 5".
  const auto plan = plan_overlay(request(1, 5), Rect{100, 50, 800, 600}, kFullHd);
  ASSERT_TRUE(plan.has_value());
  EXPECT_FALSE(plan->full_mask);
  EXPECT_EQ(plan->strips, mask_strips({100, 50, 800, 600}, kFullHd));
  // 662 is 50 + 600 + 12: the card just under the target.
  EXPECT_EQ(plan->callout.margins, (CalloutMargins{100, 662}));
  EXPECT_EQ(plan->callout.counter, "Step 2 of 5");
  EXPECT_TRUE(plan->callout.back_sensitive);
  EXPECT_EQ(plan->callout.main_label, "Next");
  EXPECT_FALSE(plan->callout.confirmed_line);
  // The step has a target window class, so the card leaves the keyboard to the user and does not
  // focus its main button.
  EXPECT_FALSE(plan->callout.focus_main);
}

TEST_F(LayoutTest, WithoutATargetTheCardIsCentredOverAFullMask) {
  // With no target there is no rectangle to place the card beside, so margins stay empty and the
  // whole monitor is dimmed.
  const auto plan = plan_overlay(request(0, 5), std::nullopt, kFullHd);
  ASSERT_TRUE(plan.has_value());
  EXPECT_TRUE(plan->full_mask);
  EXPECT_TRUE(plan->strips.empty());
  EXPECT_EQ(plan->callout.margins, std::nullopt);
  EXPECT_FALSE(plan->callout.back_sensitive) << "nothing before the first step";
  EXPECT_EQ(plan->callout.counter, "Step 1 of 5");
}

TEST_F(LayoutTest, TheLastStepFinishes) {
  const auto plan = plan_overlay(request(4, 5), std::nullopt, kFullHd);
  EXPECT_EQ(plan->callout.main_label, "Finish");
  EXPECT_EQ(plan->callout.counter, "Step 5 of 5");
  EXPECT_EQ(plan_overlay(request(0, 1), std::nullopt, kFullHd)->callout.main_label, "Finish");
}

TEST_F(LayoutTest, ATargetFillingTheMonitorShowsNothing) {
  // 1900x1040 reaches 90% both ways, so plan_overlay returns no plan; 900 is under 972, so the
  // second still gets one.
  EXPECT_FALSE(plan_overlay(request(0, 2), Rect{0, 0, 1900, 1040}, kFullHd).has_value());
  EXPECT_TRUE(plan_overlay(request(0, 2), Rect{0, 0, 1800, 900}, kFullHd).has_value());
}

TEST_F(LayoutTest, TheHintRowNeedsADueHintALaunchCommandNoConfirmationAndNoTarget) {
  struct Case {
    bool hint_due, launch, confirmed, target, shown;
  };
  // The first row is the only one shown; each later row changes one condition of it.
  for (const auto& c : {
           Case{true, true, false, false, true},
           Case{false, true, false, false, false},
           Case{true, false, false, false, false},
           Case{true, true, true, false, false},
           Case{true, true, false, true, false},
       }) {
    // step_ outlives the loop, so launch is set on every pass, not just when it should be present.
    step_.launch = c.launch ? std::optional<std::string>("kitty") : std::nullopt;
    auto r = request(0, 2);
    r.hint_due = c.hint_due;
    r.confirmed = c.confirmed;
    const auto target = c.target ? std::optional<Rect>(Rect{10, 10, 100, 100}) : std::nullopt;
    EXPECT_EQ(plan_overlay(r, target, kFullHd)->callout.hint_row, c.shown)
        << c.hint_due << c.launch << c.confirmed << c.target;
  }
}

TEST_F(LayoutTest, AConfirmedStepSaysSoAndOffersNextToTheKeyboard) {
  auto r = request(1, 3);
  r.confirmed = true;
  // The confirmed line and the focus on Next hold both with and without a target.
  for (const auto& target : {std::optional<Rect>{}, std::optional<Rect>(Rect{10, 10, 50, 50})}) {
    const auto plan = plan_overlay(r, target, kFullHd);
    EXPECT_TRUE(plan->callout.confirmed_line);
    EXPECT_TRUE(plan->callout.focus_main);
  }
}

// Only a window class or a success event makes the card give up the keyboard; a layer namespace
// alone does not.
TEST_F(LayoutTest, TheCardHoldsTheKeyboardOnlyWhileTheStepWaitsForNothingOfTheUsers) {
  const struct {
    const char* what;
    std::optional<std::string> window, event, layer;
    bool takes_keyboard;
  } cases[] = {
      {"welcome: nothing to wait for", {}, {}, {}, true},
      {"panel: a layer surface, nothing to type into", {}, {}, "waybar", true},
      {"a window of the user's", "kitty", {}, {}, false},
      {"a key of the user's", {}, "launcher-opened", {}, false},
      {"both", "kitty", "terminal-opened", {}, false},
  };
  for (const auto& c : cases) {
    step_.target_window_class = c.window;
    step_.success_event = c.event;
    step_.target_namespace = c.layer;
    // No target rectangle is passed, so only the step's own fields decide.
    const auto plan = plan_overlay(request(0, 3), std::nullopt, kFullHd);
    ASSERT_TRUE(plan.has_value()) << c.what;
    EXPECT_EQ(plan->callout.takes_keyboard, c.takes_keyboard) << c.what;
    // Holding the keyboard, the card puts the focus on its main button at once.
    EXPECT_EQ(plan->callout.focus_main, c.takes_keyboard) << c.what;
  }
}

}  // namespace
}  // namespace marlguide::ui::tour
