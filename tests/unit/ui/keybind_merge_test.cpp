// The export merged with the compositor's live list, and the rows the Keybinds section makes
// of the result.

#include "ui/keybind_merge.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <format>

namespace marlguide::ui {
namespace {

using content::Keybind;
using Live = Keybind::Live;
using services::Bind;
using ::testing::ElementsAre;

// Modifier bits of the live mask; the other bits 2, 16, 32 and 128 are used bare below.
constexpr std::uint32_t kShift = 1, kCtrl = 4, kAlt = 8, kSuper = 64;

// Live bindings default to the "__lua" dispatcher and the empty submap, the default one the export
// is merged with.
Bind live(std::uint32_t mods, std::string key, std::string description = "",
          std::string dispatcher = "__lua", std::string submap = "") {
  Bind b;
  b.modmask = mods;
  b.key = std::move(key);
  b.description = std::move(description);
  b.dispatcher = std::move(dispatcher);
  b.submap = std::move(submap);
  return b;
}

// Every exported binding is in "apps", and demo_cmd is set exactly when a dispatcher is given, so
// rows that keep their buttons can be told apart.
Keybind exported(std::string combo, std::string description,
                 std::optional<std::string> dispatcher = std::nullopt) {
  Keybind k;
  k.combo = std::move(combo);
  k.description = std::move(description);
  k.category = "apps";
  k.demo_cmd = dispatcher ? std::optional<std::string>("demo") : std::nullopt;
  k.dispatcher = std::move(dispatcher);
  return k;
}

TEST(LiveCombo, ModifiersInOneOrderThenTheKeyInLowerCase) {
  // An empty key name with keycode 28 is shown as "code:28".
  Bind code = live(kSuper, "");
  code.keycode = 28;
  const struct {
    Bind bind;
    std::string combo;
  } cases[] = {
      {live(kShift | kSuper, "Q"), "super + shift + q"},
      {live(kAlt | kCtrl | kShift | kSuper, "Delete"), "super + ctrl + alt + shift + delete"},
      {live(2 | 16 | 32 | 128, "A"), "caps + mod2 + mod3 + mod5 + a"},
      {live(0, "Print"), "print"},
      {code, "super + code:28"},
      // 0.55 and 0.56 give neither the name nor the number of a Lua binding's key code.
      {live(kSuper, ""), "super + code:?"},
      {live(kSuper, "mouse:272"), "super + mouse:272"},
      {live(0, "switch:on:Lid Switch"), "switch:on:Lid Switch"},
  };
  // Modifiers always come as super, ctrl, alt, shift, then caps, mod2, mod3, mod5; key names are
  // lowercased, but a switch's name keeps its case.
  for (const auto& c : cases) EXPECT_EQ(live_combo(c.bind), c.combo) << c.combo;
}

TEST(ComboIdentity, IgnoresModifierOrderSynonymsAndCaseButNotTheKeys) {
  // combo_identity gives equal strings for the same keys: modifier order, case, "win" or "meta"
  // for super, and spaces or plus signs as separators make no difference.
  const std::string super_shift_u = combo_identity("super + shift + u");
  for (auto same : {"SHIFT+SUPER+U", "win + shift + U", "shift super u", "META+SHIFT+u"})
    EXPECT_EQ(combo_identity(same), super_shift_u) << same;
  for (auto other : {"super + u", "super + shift + i", "ctrl + shift + u", "super + shift"})
    EXPECT_NE(combo_identity(other), super_shift_u) << other;
  // "enter" and "return" name the same key.
  EXPECT_EQ(combo_identity("super + enter"), combo_identity("SUPER + Return"));
  // Case is ignored even inside a switch's name, unlike in live_combo.
  EXPECT_EQ(combo_identity("Switch:on:Lid Switch"), combo_identity("switch:on:lid switch"));
}

TEST(ShownCombo, NamesMouseButtonsScrollingAndSwitches) {
  const struct {
    std::string_view combo, shown;
  } cases[] = {
      {"super + mouse:272", "Super + left mouse button"},
      {"super + shift + mouse:273", "Super + Shift + right mouse button"},
      {"mouse:280", "mouse button 280"},
      {"alt + mouse_down", "Alt + scroll down"},
      {"switch:off:Lid Switch", "Lid Switch switched off"},
      {"super + e", "super + e"},
      {"super + mouse:left", "super + mouse:left"},
  };
  // Only some mouse button numbers have names; others read "mouse button N", and a suffix that is
  // not a number is left as written.
  for (const auto& c : cases) EXPECT_EQ(shown_combo(c.combo), c.shown) << c.combo;
}

TEST(ActionName, ReadableWhereHyprlandSaysWhatTheBindingDoes) {
  const struct {
    std::string_view dispatcher, name;
  } cases[] = {
      {"HL.Dispatcher(exec_cmd)", "Run a program"},
      {"exec", "Run a program"},
      {"HL.Dispatcher(window.close)", "Close the window"},
      {"killactive", "Close the window"},
      {"workspace", "Switch workspace"},
      {"__lua", "Lua code"},
      {"function: 0x5581c2a03f10", "Lua code"},
      {"HL.Dispatcher(pin)", "pin"},
      {"HL.Dispatcher(", "HL.Dispatcher("},
  };
  // Known dispatchers are named the same in the HL.Dispatcher(...) form and the bare one, Lua
  // dispatchers and function addresses read "Lua code", an unknown name is taken out of the
  // wrapper, and a broken wrapper passes through unchanged.
  for (const auto& c : cases) {
    Bind b = live(0, "x", "", std::string(c.dispatcher));
    EXPECT_EQ(action_name(b), c.name) << c.dispatcher;
  }
}

TEST(MergeKeybinds, WithoutALiveListTheExportStaysAsItIs) {
  const std::vector<Keybind> binds{exported("super + e", "Files", "exec,thunar")};
  // No live list means the compositor could not be asked, so the export comes back unchanged.
  EXPECT_EQ(merge_keybinds(binds, std::nullopt), binds);
  const auto none = merge_keybinds(binds, std::vector<Bind>{});
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].live, Live::Inactive) << "an empty live list is a list: nothing is bound";
}

TEST(MergeKeybinds, TheTableOfBothSources) {
  const std::vector<Keybind> exports{
      exported("super + e", "Files", "exec,thunar"),
      // The export writes the modifiers in another order than Hyprland's mask gives them.
      exported("shift + super + q", "Close", std::nullopt),
      exported("super + l", "Lock the screen", "exec,hyprlock"),
      exported("super + return", "Terminal", "exec,foot"),
  };
  // Hyprland's mask gives Q as super + shift, which matches "shift + super + q" only through
  // combo_identity; B and b are one combination; the two submap entries and the tour's own binding
  // must each stay apart.
  const std::vector<Bind> lives{
      live(kSuper, "E", "My files"),
      live(kSuper | kShift, "Q"),
      live(kSuper, "Return", "Terminal"),
      live(kSuper, "Return", "", "HL.Dispatcher(exec_cmd)"),
      live(kSuper, "V", "Clipboard history"),
      live(kSuper | kAlt, "K", "", "HL.Dispatcher(window.close)"),
      live(kSuper, "B", "Browser"),
      live(kSuper, "b", "Second browser"),
      live(0, "Escape", "Leave", "HL.Dispatcher(submap)", "resize"),
      live(kSuper, "E", "In the submap", "__lua", "resize"),
      live(kSuper, "T", kTourBindingDescription),
  };
  const auto merged = merge_keybinds(exports, lives);
  // 4 export rows, then super + v, super + alt + k, super + b (two live bindings in one row), the
  // two resize rows and the tour's row: 10.
  ASSERT_EQ(merged.size(), 10u);

  // In both: the export's own label, category and buttons, marked active.
  EXPECT_EQ(merged[0].description, "Files");
  EXPECT_EQ(merged[0].category, "apps");
  EXPECT_EQ(merged[0].dispatcher, "exec,thunar");
  EXPECT_EQ(merged[0].demo_cmd, "demo");
  EXPECT_EQ(merged[0].live, Live::Active);
  // With a single live binding there is nothing to list: bound is filled only for combinations
  // bound more than once.
  EXPECT_TRUE(merged[0].bound.empty());
  EXPECT_EQ(merged[1].live, Live::Active);
  // Only in the export: kept with its buttons, marked inactive.
  EXPECT_EQ(merged[2].live, Live::Inactive);
  EXPECT_EQ(merged[2].dispatcher, "exec,hyprlock");
  // Bound twice: each binding's description, or what it does.
  EXPECT_EQ(merged[3].live, Live::Active);
  // The second Return binding has no description, so its action name stands in.
  EXPECT_THAT(merged[3].bound, ElementsAre("Terminal", "Run a program"));

  // Only live, in the default submap: one row per combination, without buttons.
  EXPECT_EQ(merged[4].combo, "super + v");
  EXPECT_EQ(merged[4].description, "Clipboard history");
  EXPECT_EQ(merged[4].live, Live::Only);
  // A live-only row has no category, dispatcher or demo command, so it shows no buttons.
  EXPECT_EQ(merged[4].category, "");
  EXPECT_EQ(merged[4].dispatcher, std::nullopt);
  EXPECT_EQ(merged[4].demo_cmd, std::nullopt);
  EXPECT_EQ(merged[5].combo, "super + alt + k");
  // Without a description, the row falls back to what the dispatcher does.
  EXPECT_EQ(merged[5].description, "Close the window");
  EXPECT_EQ(merged[6].combo, "super + b");
  // B and b are the same combination, so both descriptions land in one row.
  EXPECT_THAT(merged[6].bound, ElementsAre("Browser", "Second browser"));

  // Another submap: under its name, even on a combination the export has.
  EXPECT_EQ(merged[7].combo, "escape");
  EXPECT_EQ(merged[7].submap, "resize");
  // The resize submap's super + e stays apart from the export's super + e and is live-only.
  EXPECT_EQ(merged[8].combo, "super + e");
  EXPECT_EQ(merged[8].submap, "resize");
  EXPECT_EQ(merged[8].live, Live::Only);

  // This program's own binding: last, temporary, never the user's.
  EXPECT_EQ(merged[9].combo, "super + t");
  // The binding marked with kTourBindingDescription comes after all live rows and is the only
  // temporary one.
  EXPECT_TRUE(merged[9].temporary);
  EXPECT_EQ(merged[9].live, Live::Only);
  for (std::size_t i = 0; i < 9; ++i) EXPECT_FALSE(merged[i].temporary) << i;
}

TEST(MergeKeybinds, AKeyTakenOverForAWhileIsNotTheUsersOwn) {
  // The tour replaced the user's binding of super + e.
  const auto merged = merge_keybinds({exported("super + e", "Files", "exec,thunar")},
                                     std::vector<Bind>{live(kSuper, "E", kTourBindingDescription)});
  ASSERT_EQ(merged.size(), 2u);
  // A live binding carrying the tour's description does not count as the user's, so the export's
  // row is inactive and the tour's binding gets its own row with no notes.
  EXPECT_EQ(merged[0].live, Live::Inactive);
  EXPECT_TRUE(merged[1].temporary);
  EXPECT_TRUE(merged[1].bound.empty());
}

// Keys run 1 to 9 and then 0 for the tenth (i % 10), while the description gets i itself, so the
// tenth is "super + 0" with "Go to workspace 10".
std::vector<Keybind> workspace_keys(std::string mods, std::string text, int count) {
  std::vector<Keybind> out;
  for (int i = 1; i <= count; ++i)
    out.push_back(
        exported(std::format("{}{}", mods, i % 10), std::vformat(text, std::make_format_args(i))));
  return out;
}

TEST(KeybindRows, DigitsWithNumberedDescriptionsBecomeOneRow) {
  auto binds = workspace_keys("super + ", "Go to workspace {}", 10);
  const auto moves = workspace_keys("super + shift + ", "Move window to workspace {} now", 10);
  binds.insert(binds.end(), moves.begin(), moves.end());
  binds.push_back(exported("super + e", "Files"));
  // Each row gives where its bindings start in binds and how many it covers; a grouped row joins
  // the first and last key and number with an ellipsis, and a lone binding's row leaves both texts
  // empty.
  EXPECT_THAT(keybind_rows(binds),
              ElementsAre(KeybindRow{0, 10, "super + 1 \u2026 0", "Go to workspace 1 \u2026 10"},
                          KeybindRow{10, 10, "super + shift + 1 \u2026 0",
                                     "Move window to workspace 1 \u2026 10 now"},
                          KeybindRow{20, 1, "", ""}));
}

TEST(KeybindRows, WhatBreaksARun) {
  const auto rows_of = [](std::vector<Keybind> binds) {
    std::vector<std::size_t> counts;
    for (const auto& row : keybind_rows(binds)) counts.push_back(row.count);
    return counts;
  };
  // Two are not a run.
  EXPECT_THAT(rows_of(workspace_keys("super + ", "Workspace {}", 2)), ElementsAre(1, 1));
  // Three consecutive numbered digit keys are the smallest run.
  EXPECT_THAT(rows_of(workspace_keys("super + ", "Workspace {}", 3)), ElementsAre(3));
  // The same description throughout has no number to count.
  EXPECT_THAT(rows_of(workspace_keys("super + ", "Workspace", 3)), ElementsAre(1, 1, 1));
  // Other words besides the number.
  auto words = workspace_keys("super + ", "Workspace {}", 4);
  words[3].description = "Workspace 4 and more";
  // The run ends at the odd description, leaving 3 and then 1.
  EXPECT_THAT(rows_of(words), ElementsAre(3, 1));
  // Other modifiers, or a key that is not a digit.
  auto mods = workspace_keys("super + ", "Workspace {}", 4);
  mods[3].combo = "alt + 4";
  EXPECT_THAT(rows_of(mods), ElementsAre(3, 1));
  auto letter = workspace_keys("super + ", "Workspace {}", 4);
  letter[0].combo = "super + a";
  // With a letter first, the run starts at the second binding.
  EXPECT_THAT(rows_of(letter), ElementsAre(1, 3));
  // A binding that needs its own notes stands alone.
  auto doubled = workspace_keys("super + ", "Workspace {}", 7);
  doubled[3].bound = {"Workspace 4", "Something else"};
  // The binding with two notes splits seven into 3, 1 and 3.
  EXPECT_THAT(rows_of(doubled), ElementsAre(3, 1, 3));
  auto inactive = workspace_keys("super + ", "Workspace {}", 6);
  for (auto& bind : inactive) bind.live = Live::Active;
  inactive[5].live = Live::Inactive;
  // A different live state breaks the run just as another modifier does.
  EXPECT_THAT(rows_of(inactive), ElementsAre(5, 1));
}

}  // namespace
}  // namespace marlguide::ui
