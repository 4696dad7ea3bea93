// Where the overlay's strips and callout go, with the numbers a compositor really reports.

#include "ui/tour/geometry.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace marlguide::ui::tour {
namespace {

using Side = Strip::Side;
// Every worked number below is in this monitor's 1920 by 1080 pixels.
constexpr MonitorSize kFullHd{1920, 1080};
// The largest 32-bit coordinate, used to put a target whose bottom edge, y + h, lies past the
// 32-bit range.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// One target on one monitor, with the exact strips expected (compared in order) and the card's
// margins; the suite names its cases by index, so `what` is only for the reader.
struct PlacementCase {
  const char* what;
  Rect target;
  MonitorSize monitor;
  std::vector<Strip> strips;
  CalloutMargins callout;
};

class Placement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, StripsLeaveExactlyTheTargetAndTheCardSitsBesideIt) {
  const auto& c = GetParam();
  // Comparing whole vectors checks order as well: in every case strips come out as Top, Bottom,
  // Left, Right, and a side with no room (zero width or height) is left out rather than sent
  // empty.
  EXPECT_EQ(mask_strips(c.target, c.monitor), c.strips);
  EXPECT_EQ(callout_margins(c.target, c.monitor), c.callout);
}

// Tracing the first case, target 100,50 of 800x600: the top strip is 50 high, the bottom one 1080
// - 650 = 430, the side strips cover the target's 600 rows from row 50, the left 100 wide and the
// right 1920 - 900 = 1020. The card keeps the target's x and sits 12 under its bottom, 650 + 12 =
// 662. Elsewhere it goes above at y - 232 (900 - 232 = 668), or right at x + w + 12 (700 + 12 =
// 712), and its left is held between 20 and 1920 - 380 = 1540 (1700 becomes 1540, 0 becomes 20).
INSTANTIATE_TEST_SUITE_P(
    Tour, Placement,
    ::testing::Values(PlacementCase{"window in the middle",
                                    {100, 50, 800, 600},
                                    kFullHd,
                                    {{Side::Top, -1, 50, 0},
                                     {Side::Bottom, -1, 430, 0},
                                     {Side::Left, 100, 600, 50},
                                     {Side::Right, 1020, 600, 50}},
                                    {100, 662}},
                      PlacementCase{"bar along the top edge",
                                    {0, 0, 1920, 40},
                                    kFullHd,
                                    {{Side::Bottom, -1, 1040, 0}},
                                    {20, 52}},
                      PlacementCase{"no room below: the card goes above",
                                    {300, 900, 400, 100},
                                    kFullHd,
                                    {{Side::Top, -1, 900, 0},
                                     {Side::Bottom, -1, 80, 0},
                                     {Side::Left, 300, 100, 900},
                                     {Side::Right, 1220, 100, 900}},
                                    {300, 668}},
                      PlacementCase{"no room above either: the card goes to the right",
                                    {300, 100, 400, 900},
                                    kFullHd,
                                    {{Side::Top, -1, 100, 0},
                                     {Side::Bottom, -1, 80, 0},
                                     {Side::Left, 300, 900, 100},
                                     {Side::Right, 1220, 900, 100}},
                                    {712, 100}},
                      PlacementCase{"near the right edge the card stays on screen",
                                    {1700, 100, 200, 100},
                                    kFullHd,
                                    {{Side::Top, -1, 100, 0},
                                     {Side::Bottom, -1, 880, 0},
                                     {Side::Left, 1700, 100, 100},
                                     {Side::Right, 20, 100, 100}},
                                    {1540, 212}},
                      PlacementCase{"target against the bottom-right corner",
                                    {1520, 980, 400, 100},
                                    kFullHd,
                                    {{Side::Top, -1, 980, 0}, {Side::Left, 1520, 100, 980}},
                                    {1520, 748}},
                      PlacementCase{"a target without height has nothing beside it",
                                    {100, 200, 300, 0},
                                    kFullHd,
                                    {{Side::Top, -1, 200, 0}, {Side::Bottom, -1, 880, 0}},
                                    {100, 212}},
                      PlacementCase{
                          "sums past the 32-bit range neither wrap nor crash",
                          {0, kMax - 100, 100, 1000},
                          kFullHd,
                          {{Side::Top, -1, kMax - 100, 0}, {Side::Right, 1820, 1000, kMax - 100}},
                          {20, kMax - 332}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// At 390 wide, W - 380 is 10, below the 20 margin, so the floor of 20 wins for every x, negative
// or past the screen.
TEST(TourGeometry, ANarrowMonitorPutsEveryCardAtTheLeftMargin) {
  for (const std::int32_t x : {-50, 0, 19, 20, 21, 100, 370, 389, 1000})
    EXPECT_EQ(callout_margins({x, 10, 5, 5}, {390, 1080}).left, 20) << "x = " << x;
  // From 401 pixels on, the card can move right; it never passes W - 380.
  EXPECT_EQ(callout_margins({30, 10, 5, 5}, {401, 1080}).left, 21);
  // At 400 wide, W - 380 is exactly 20, so even x = 30 is held at 20.
  EXPECT_EQ(callout_margins({30, 10, 5, 5}, {400, 1080}).left, 20);
}

// Only the floor is tested here: a target starting left of the screen or at 19 gives 20, and from
// 21 on the card follows x.
TEST(TourGeometry, TheCardNeverSitsCloserThan20ToTheLeftEdge) {
  EXPECT_EQ(callout_margins({-300, 100, 400, 100}, kFullHd).left, 20);
  EXPECT_EQ(callout_margins({19, 100, 400, 100}, kFullHd).left, 20);
  EXPECT_EQ(callout_margins({20, 100, 400, 100}, kFullHd).left, 20);
  EXPECT_EQ(callout_margins({21, 100, 400, 100}, kFullHd).left, 21);
}

TEST(TourGeometry, ATargetBelowTheCardsHeightFromTheTopUsesTheTopMargin) {
  // Targets too wide for a card beside them. y - 232 must be 21 or more to go above; 20
  // exactly is not enough.
  EXPECT_EQ(callout_margins({0, 252, 1600, 900}, kFullHd).top, 20);
  // 253 - 232 = 21 leaves room above; at 252 the card falls back to the 20 edge gap, since a
  // 1600-wide target leaves only 320 beside it.
  EXPECT_EQ(callout_margins({0, 253, 1600, 900}, kFullHd).top, 21);
  // Exactly enough room below: y + h + 232 == H still fits.
  EXPECT_EQ(callout_margins({0, 0, 1600, 848}, kFullHd).top, 860);
  // 849 + 232 = 1081 passes H by one, and with y = 0 there is no room above either, so the top
  // drops to the 20 edge gap.
  EXPECT_EQ(callout_margins({0, 0, 1600, 849}, kFullHd).top, 20);
}

// A tiled desktop's windows are as tall as the screen: with no room below or above, the card
// goes beside the target, and over it only when no side has 380 pixels.
TEST(TourGeometry, ATallTargetGetsTheCardBesideItNeverOnIt) {
  // beside defaults to true, so only the case where the card covers the target sets it.
  struct Case {
    const char* what;
    Rect target;
    CalloutMargins callout;
    bool beside = true;
  } cases[] = {
      {"left half of two tiled windows: to its right", {10, 40, 945, 1030}, {967, 40}},
      {"right half: no room right, so to its left", {965, 40, 945, 1030}, {593, 40}},
      {"exactly 380 to the right: touching, not covering", {0, 40, 1540, 1030}, {1540, 40}},
      {"379 to the right, 380 to the left", {380, 40, 1161, 1030}, {20, 40}},
      {"379 on either side: over the target's top", {379, 40, 1162, 1030}, {379, 20}, false},
      {"a top above the screen is brought to the edge gap", {0, -50, 900, 1130}, {912, 20}},
  };
  // Traced: 955 + 12 = 967 to the right; on the left, 965 - 372 = 593 keeps the same 12 gap; 1540
  // + 12 is pulled back to W - 380 = 1540, touching the target's right edge; and 380 - 372 = 8 is
  // raised to 20, which ends the card exactly at the target's x.
  for (const auto& c : cases) {
    const auto margins = callout_margins(c.target, kFullHd);
    EXPECT_EQ(margins, c.callout) << c.what;
    // Beside means apart: the card's rectangle and the target's do not overlap.
    const bool apart =
        margins.left + kCalloutWidth <= c.target.x || c.target.x + c.target.w <= margins.left;
    // Both comparisons use <=, so a card touching the target's edge still counts as apart.
    EXPECT_EQ(apart, c.beside) << c.what;
  }
  // On a low monitor the card keeps its whole height on screen.
  EXPECT_EQ(callout_margins({0, 200, 900, 200}, {1920, 400}), (CalloutMargins{912, 168}));
}

// 90% of 1920 is 1728 and of 1080 is 972; a target must reach both to fill the monitor.
TEST(TourGeometry, OnlyATargetCovering90PercentBothWaysFillsTheMonitor) {
  struct Case {
    Rect target;
    bool fills;
  };
  for (const auto& [target, fills] : {
           Case{{0, 0, 1900, 1040}, true},
           Case{{10, 20, 1800, 900}, false},  // the height is under 90%
           Case{{0, 0, 1728, 972}, true},     // exactly 90% both ways
           Case{{0, 0, 1727, 972}, false},
           Case{{0, 0, 1728, 971}, false},
           Case{{0, 0, 1920, 40}, false},
           Case{{0, 0, 300'000'000, 300'000'000}, true},  // ten times this wraps in 32 bits
           Case{{0, 0, -1920, -1080}, false},
       }) {
    // The cases have no names, so the message prints the rectangle.
    EXPECT_EQ(fills_monitor(target, kFullHd), fills)
        << target.x << "," << target.y << " " << target.w << "x" << target.h;
  }
}

}  // namespace
}  // namespace marlguide::ui::tour
