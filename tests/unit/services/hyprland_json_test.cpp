// Decoding hyprctl's answers, recorded from a real Hyprland session and bent into the faulty
// shapes a compositor (or a stand-in for one) can produce.

#include "services/hyprland_json.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace marlguide::services {
namespace {

// Reads a recorded answer from the source tree; when MARLGUIDE_SOURCE_ROOT is unset the test fails
// but still looks relative to the working directory, and an unreadable file gives an empty string,
// which parsed() then reports.
std::string fixture(const std::string& name) {
  const char* root = std::getenv("MARLGUIDE_SOURCE_ROOT");
  EXPECT_NE(root, nullptr) << "run through meson test";
  std::ifstream in(std::filesystem::path(root ? root : ".") / "tests/unit/services/fixtures" /
                   name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A rejected text fails the test but returns JSON null, so the decoder under test still runs and
// meets a value it must refuse.
nlohmann::json parsed(std::string_view text) {
  auto doc = parse_hyprctl_json(text);
  EXPECT_TRUE(doc.has_value()) << text;
  return doc.value_or(nullptr);
}

TEST(ParseHyprctlJson, AcceptsOneDocumentWithSurroundingWhiteSpaceOnly) {
  struct Case {
    std::string_view text;
    bool ok;
  };
  // Only a single JSON value with white space around it passes: text after it, a second document,
  // a trailing comma, an unclosed object, a 0xff byte and empty or blank input all fail.
  const Case cases[] = {
      {"[]", true},    {" \n\t[1]\r\n ", true}, {"{}", true},          {"", false},
      {"  ", false},   {"[1] x", false},        {"[1][2]", false},     {"[1,]", false},
      {"ok\n", false}, {"{\"a\":1", false},     {"[\"\xff\"]", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parse_hyprctl_json(c.text).has_value(), c.ok) << '"' << c.text << '"';
}

TEST(ParseHyprctlJson, ObjectWithRepeatedKeyBecomesNullAtItsOwnLevelOnly) {
  // "outer" repeats "a" directly and becomes null; "kept" has "a" twice but at different depths,
  // so it survives whole.
  const auto doc = parsed(R"({"outer": {"a": 1, "a": 2}, "kept": {"a": 1, "b": {"a": 1}}})");
  EXPECT_TRUE(doc["outer"].is_null());
  EXPECT_EQ(doc["kept"], nlohmann::json::parse(R"({"a": 1, "b": {"a": 1}})"));
}

TEST(DecodeLayers, VisitsMonitorsAndLevelsInByteOrderAndSkipsOnlyUnusableSurfaces) {
  const std::vector<Layer> want{
      // "DP-1" sorts before "HDMI-A-1"; its level "10" before "2".
      {"rofi", "DP-1", 5, 6, 7, 8},
      {"waybar", "DP-1", 0, 0, 2560, 40},
      {"hyprpaper", "HDMI-A-1", 0, 0, 1920, 1080},
      // 2^32 + 100, 2^31 and -2^63 keep their low 32 bits.
      {"swaync", "HDMI-A-1", 100, -20, -2147483648, 0},
      {"notifications", "HDMI-A-1", -1, 3, 50, 60},
  };
  // The fixture holds more surfaces than `want`; the ones left out are the unusable ones the
  // decoder drops without losing the rest.
  EXPECT_EQ(decode_layers(parsed(fixture("layers.json"))), want);
}

TEST(DecodeLayers, AnythingButAnObjectGivesNoLayers) {
  // Only an object at the top is read: an array, null, a string and even an array of objects all
  // give no layers.
  for (auto text : {"[]", "null", "\"layers\"", R"([{"levels": {}}])"})
    EXPECT_TRUE(decode_layers(parsed(text)).empty()) << text;
}

TEST(DecodeClients, ReadsTheFourKeysAndIgnoresTheRest) {
  const auto got = decode_clients(parsed(fixture("clients.json")));
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], (Client{"firefox", {12, 52}, {1896, 1016}, 0}));
  // A repeated key inside a member that is not read does not spoil the element.
  EXPECT_EQ(got[1], (Client{"com.mitchellh.ghostty", {-2560, -40}, {2147483647, 800}, 1}));
  // An empty class and monitor -1 are accepted values, not faults that drop the element.
  EXPECT_EQ(got[2], (Client{"", {0, 0}, {640, 480}, -1}));
}

TEST(DecodeClients, OneBadElementEmptiesTheWholeList) {
  const std::string good = R"({"class": "kitty", "at": [0, 0], "size": [10, 10], "monitor": 0})";
  // Each element breaks one rule: a missing monitor, a repeated key, a non-string class, `at` with
  // three or one numbers, floats such as 0.0 or 1e1, a number outside signed 32 bits, a quoted
  // number, a point given as an object, an array element and null.
  const std::string_view bad[] = {
      R"({"class": "x", "at": [0, 0], "size": [10, 10]})",
      R"({"class": "x", "at": [0, 0], "size": [10, 10], "monitor": 0, "monitor": 0})",
      R"({"class": 7, "at": [0, 0], "size": [10, 10], "monitor": 0})",
      R"({"class": "x", "at": [0, 0, 0], "size": [10, 10], "monitor": 0})",
      R"({"class": "x", "at": [0], "size": [10, 10], "monitor": 0})",
      R"({"class": "x", "at": [0.0, 0], "size": [10, 10], "monitor": 0})",
      R"({"class": "x", "at": [0, 0], "size": [1e1, 10], "monitor": 0})",
      R"({"class": "x", "at": [0, 0], "size": [10, 10], "monitor": 2147483648})",
      R"({"class": "x", "at": [-2147483649, 0], "size": [10, 10], "monitor": 0})",
      R"({"class": "x", "at": [0, 0], "size": [10, 10], "monitor": "0"})",
      R"({"class": "x", "at": {"x": 0, "y": 0}, "size": [10, 10], "monitor": 0})",
      R"(["x", [0, 0], [10, 10], 0])",
      R"(null)",
  };
  // Baseline: the good element alone decodes to one client, so any empty result below comes from
  // the bad element added to it.
  EXPECT_EQ(decode_clients(parsed("[" + good + "]")).size(), 1u);
  for (auto b : bad) {
    EXPECT_TRUE(decode_clients(parsed("[" + good + "," + std::string(b) + "]")).empty()) << b;
  }
  // An object that holds a good client is still not a list.
  EXPECT_TRUE(decode_clients(parsed("{" + std::string(R"("c": )") + good + "}")).empty());
}

TEST(DecodeMonitors, ReadsTheSevenKeysAndIgnoresTheRest) {
  const std::vector<Monitor> want{
      {0, "DP-1", 0, 0, 3840, 2160, false},
      {1, "HDMI-A-1", -1920, -2147483648, 1920, 1080, true},
  };
  // The y of -2147483648 is the smallest signed 32-bit value and is accepted as it stands.
  EXPECT_EQ(decode_monitors(parsed(fixture("monitors.json"))), want);
}

TEST(DecodeMonitors, OneBadElementEmptiesTheWholeList) {
  const std::string good =
      R"({"id": 0, "name": "DP-1", "x": 0, "y": 0, "width": 1, "height": 1, "focused": true})";
  // In turn: focused missing, focused given as a number, a fractional width, a null name, a
  // repeated id, and an id of 2^32, which is out of range.
  const std::string_view bad[] = {
      R"({"id": 1, "name": "DP-2", "x": 0, "y": 0, "width": 1, "height": 1})",
      R"({"id": 1, "name": "DP-2", "x": 0, "y": 0, "width": 1, "height": 1, "focused": 1})",
      R"({"id": 1, "name": "DP-2", "x": 0, "y": 0, "width": 1.5, "height": 1, "focused": true})",
      R"({"id": 1, "name": null, "x": 0, "y": 0, "width": 1, "height": 1, "focused": true})",
      R"({"id": 1, "name": "DP-2", "x": 0, "y": 0, "width": 1, "height": 1, "focused": true,
          "id": 2})",
      R"({"id": 4294967296, "name": "DP-2", "x": 0, "y": 0, "width": 1, "height": 1,
          "focused": true})",
  };
  EXPECT_EQ(decode_monitors(parsed("[" + good + "]")).size(), 1u);
  for (auto b : bad)
    EXPECT_TRUE(decode_monitors(parsed("[" + good + "," + std::string(b) + "]")).empty()) << b;
}

TEST(Matching, NamespacesMatchExactlyAndClassesIgnoreAsciiCase) {
  const std::vector<Layer> layers{{"waybar", "DP-1", 1, 0, 0, 0}, {"Waybar", "DP-2", 2, 0, 0, 0}};
  // Namespaces compare byte for byte, so each case finds only its own layer, and a trailing space
  // matches none.
  EXPECT_EQ(find_layer(layers, "Waybar"), &layers[1]);
  EXPECT_EQ(find_layer(layers, "waybar"), &layers[0]);
  EXPECT_EQ(find_layer(layers, "waybar "), nullptr);

  const std::vector<Client> clients{{"Firefox", {1, 0}, {0, 0}, 0},
                                    {"firefox", {2, 0}, {0, 0}, 0},
                                    {"\xC3\x89t\xC3\xA9", {}, {}, 0}};
  EXPECT_EQ(find_client(clients, "FIREFOX"), &clients[0]) << "first in list order";
  EXPECT_EQ(find_client(clients, "firefo"), nullptr);
  EXPECT_EQ(find_client(clients, "\xC3\x89T\xC3\xA9"), &clients[2]);
  // Only A-Z are folded, so "É" and "é", different bytes outside ASCII, do not match.
  EXPECT_EQ(find_client(clients, "\xC3\xA9T\xC3\xA9"), nullptr) << "only A-Z fold";

  const std::vector<Monitor> monitors{{3, "DP-1", 0, 0, 0, 0, false},
                                      {3, "DP-2", 0, 0, 0, 0, true}};
  // Two monitors share id 3: the first in list order wins even though the second is focused.
  EXPECT_EQ(find_monitor(monitors, 3), &monitors[0]);
  EXPECT_EQ(find_monitor(monitors, 0), nullptr);
}

// Everything is upper-cased, modifiers are joined with "_" and put before a comma; with no
// modifier only the key is left, empty pieces are dropped, Enter becomes RETURN and a non-ASCII
// key keeps its bytes.
TEST(BindKeys, TurnsCombinationsIntoTheKeyPartOfABinding) {
  struct Case {
    std::string_view combo, keys;
  };
  const Case cases[] = {
      {"super + shift + u", "SUPER_SHIFT,U"},
      {"Super+Enter", "SUPER,RETURN"},
      {"ctrl alt Delete", "CTRL_ALT,DELETE"},
      {"alt+space", "ALT,SPACE"},
      {"print", "PRINT"},
      {"", ""},
      {" + +\t+ ", ""},
      {"F1", "F1"},
      {"super+RETURN", "SUPER,RETURN"},
      {"ctrl + alt + BackSpace", "CTRL_ALT,BACKSPACE"},
      {"super++q", "SUPER,Q"},
      {"super\tshift\nq", "SUPER_SHIFT,Q"},
      // No-break space, em space and ideographic space split like any other blank.
      {"super\u00A0e", "SUPER,E"},
      {"super\u2003shift\u3000e", "SUPER_SHIFT,E"},
      {"super + \xC3\xA9", "SUPER,\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(bind_keys(c.combo), c.keys) << '"' << c.combo << '"';
}

TEST(DecodeBinds, ReadsHyprlandsShapesOfEveryVersion) {
  const auto got = decode_binds(parsed(fixture("binds.json")));
  ASSERT_TRUE(got.has_value());
  // Keys the older shapes lack decode as empty strings or false instead of rejecting the element.
  const std::vector<Bind> want{
      // A Lua binding of 0.55 and 0.56, described.
      {64, "Return", 0, "", "Open a terminal", "__lua", "12", false},
      // A key code (later versions keep its number), SUPER and SHIFT, no description.
      {65, "", 28, "", "", "HL.Dispatcher(exec_cmd)", "13", false},
      {64, "mouse:272", 0, "", "", "HL.Dispatcher(window.drag)", "14", true},
      // A Lua function in a submap.
      {0, "Right", 0, "resize", "", "function: 0x5581c2a03f10", "15", false},
      // Hyprland before descriptions existed: the key is simply missing.
      {72, "Q", 0, "", "", "killactive", "", false},
      // hyprland.conf shows the command.
      {0, "XF86AudioMute", 0, "", "", "exec", "wpctl set-mute @DEFAULT_SINK@ toggle", false},
  };
  EXPECT_EQ(*got, want);
}

TEST(DecodeBinds, AnyFaultInAnyElementMeansNoListAtAll) {
  // `good` is left without its closing brace so each case can add members before closing it.
  const std::string good = R"({"modmask": 64, "key": "E", "submap": "", "dispatcher": "__lua")";
  const struct {
    std::string text;
    bool ok;
  } cases[] = {
      {"[]", true},
      {"[" + good + "}]", true},
      {"[" + good + R"(, "description": "Files", "keycode": 9, "mouse": false}])", true},
      {"{}", false},
      {"null", false},
      {"[1]", false},
      {R"([{"key": "E", "submap": "", "dispatcher": "__lua"}])", false},
      {R"([{"modmask": 64, "submap": "", "dispatcher": "__lua"}])", false},
      {R"([{"modmask": 64, "key": "E", "dispatcher": "__lua"}])", false},
      {R"([{"modmask": 64, "key": "E", "submap": ""}])", false},
      {R"([{"modmask": -1, "key": "E", "submap": "", "dispatcher": "x"}])", false},
      {R"([{"modmask": 64.0, "key": "E", "submap": "", "dispatcher": "x"}])", false},
      {R"([{"modmask": 4294967360, "key": "E", "submap": "", "dispatcher": "x"}])", false},
      {R"([{"modmask": "64", "key": "E", "submap": "", "dispatcher": "x"}])", false},
      {R"([{"modmask": 64, "key": 5, "submap": "", "dispatcher": "x"}])", false},
      {"[" + good + R"(, "description": null}])", false},
      {"[" + good + R"(, "mouse": "true"}])", false},
      {"[" + good + R"(, "keycode": 2147483648}])", false},
      {"[" + good + R"(, "arg": 12}])", false},
      // A repeated key makes its object unreadable, and with it the whole list.
      {"[" + good + R"(, "key": "F"}])", false},
      {"[" + good + "}, 7]", false},
  };
  // Every text is valid JSON, so any refusal comes from decode_binds: modmask, key, submap and
  // dispatcher are required, modmask must be an unsigned integer that fits 32 bits, and
  // description, mouse, keycode and arg must have their own types when present.
  for (const auto& c : cases) {
    const auto doc = parse_hyprctl_json(c.text);
    ASSERT_TRUE(doc.has_value()) << c.text;
    EXPECT_EQ(decode_binds(*doc).has_value(), c.ok) << c.text;
  }
}

TEST(BindingKeys, AlwaysCarryTheModifierField) {
  // Unlike bind_keys, the comma of the empty modifier field is kept ("print" gives ",PRINT"); a
  // combination with no key still gives "".
  EXPECT_EQ(binding_keys("super + shift + u"), "SUPER_SHIFT,U");
  EXPECT_EQ(binding_keys("print"), ",PRINT");
  EXPECT_EQ(binding_keys("F1"), ",F1");
  EXPECT_EQ(binding_keys(" + "), "");
}

// Positions are made relative to the target's own monitor by subtracting its origin: kitty at
// (1930, -150) on a monitor at (1920, -200) gives (10, 50), and waybar at that very origin gives
// (0, 0).
TEST(Locate, TargetsArePlacedRelativeToTheirOwnMonitor) {
  // Two monitors side by side, the second one higher: hyprctl reports global layout
  // coordinates.
  const std::vector<Monitor> outputs = {{0, "DP-1", 0, 0, 3840, 2160, false},
                                        {1, "HDMI-A-1", 1920, -200, 1920, 1080, true}};
  const std::vector<Client> windows = {{"kitty", {1930, -150}, {800, 600}, 1},
                                       {"lost", {5, 5}, {5, 5}, 7},
                                       {"far", {-2147483647, 0}, {1, 1}, 1}};
  const std::vector<Layer> surfaces = {{"waybar", "HDMI-A-1", 1920, -200, 1920, 30},
                                       {"ghost", "DP-9", 0, 0, 1, 1}};
  EXPECT_EQ(locate_client(windows, outputs, "KITTY"),
            (TargetLocation{"HDMI-A-1", 10, 50, 800, 600}));
  EXPECT_EQ(locate_layer(surfaces, outputs, "waybar"),
            (TargetLocation{"HDMI-A-1", 0, 0, 1920, 30}));
  EXPECT_EQ(locate_client(windows, outputs, "lost"), std::nullopt) << "no monitor 7";
  // -2147483647 minus the monitor's 1920 is -2147485567, below the signed 32-bit range, so there
  // is no location.
  EXPECT_EQ(locate_client(windows, outputs, "far"), std::nullopt) << "past the 32-bit range";
  EXPECT_EQ(locate_layer(surfaces, outputs, "ghost"), std::nullopt) << "no monitor DP-9";
  EXPECT_EQ(locate_client(windows, outputs, "firefox"), std::nullopt);
}

}  // namespace
}  // namespace marlguide::services
