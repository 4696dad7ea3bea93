// The texts that change a binding in the running compositor: the provider read from hyprctl's
// status, key combinations in both providers' forms, and a Lua string literal read back by a
// real Lua interpreter.

#include "services/binding_text.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "services/captured_run.hpp"
#include "services/hyprland_json.hpp"
#include "test_files.hpp"

namespace marlguide::services {
namespace {

using namespace std::chrono_literals;

TEST(BindingText, TheProviderComesFromTheStatusAnswer) {
  const struct {
    const char* answer;
    std::optional<ConfigProvider> provider;
  } cases[] = {
      {R"({"configProvider": "lua", "backend": "drm"})", ConfigProvider::Lua},
      {"{\n  \"configProvider\": \"lua\"\n}\n", ConfigProvider::Lua},
      {R"({"configProvider": "hyprlang"})", ConfigProvider::Hyprlang},
      {"unknown request", ConfigProvider::Hyprlang},  // before 0.55
      {"unknown request\n", ConfigProvider::Hyprlang},
      // No answer, or not one a Hyprland gives: nothing to build a call on.
      {"", std::nullopt},
      {"Couldn't connect to /run/user/1000/hypr/x/.socket.sock. (3)", std::nullopt},
      {R"({"configProvider": "Lua"})", std::nullopt},
      {R"({"configProvider": ["lua"]})", std::nullopt},
      {R"({"backend": "drm"})", std::nullopt},
      {R"(["lua"])", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(provider_from_status(c.answer), c.provider) << c.answer;
}

TEST(BindingText, CombinationsInBothProvidersForms) {
  const struct {
    const char* typed;
    const char* lua;  // none when the text names no single key
    const char* hyprlang;
  } cases[] = {
      {"super + shift + u", "SUPER + SHIFT + U", "SUPER_SHIFT,U"},
      {"Super+Enter", "SUPER + Return", "SUPER,Return"},
      {"ctrl alt Delete", "CTRL + ALT + Delete", "CTRL_ALT,Delete"},
      {"super + space", "SUPER + space", "SUPER,space"},
      {"F1", "F1", ",F1"},
      {"print", "Print", ",Print"},
      {"  super\t+\u3000q ", "SUPER + Q", "SUPER,Q"},
      {"super + shift", nullptr, nullptr},  // the last piece is the key: SHIFT is no key here
      {"u + super", nullptr, nullptr},      // modifiers come first
      {"hyper + u", nullptr, nullptr},
      {" + + ", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    const auto combo = parse_combo(c.typed);
    if (!c.lua) {
      EXPECT_FALSE(combo.has_value()) << c.typed;
      continue;
    }
    ASSERT_TRUE(combo.has_value()) << c.typed;
    EXPECT_EQ(lua_key_text(*combo), c.lua) << c.typed;
    EXPECT_EQ(hyprlang_keys(*combo), c.hyprlang) << c.typed;
  }
}

TEST(BindingText, RecordedKeyPartsReadBack) {
  const struct {
    const char* keys;
    std::optional<KeyCombo> combo;
  } cases[] = {
      {"SUPER_SHIFT,U", KeyCombo{{"SUPER", "SHIFT"}, "U"}},
      {"SUPER,RETURN", KeyCombo{{"SUPER"}, "Return"}},
      {",F1", KeyCombo{{}, "F1"}},
      {"SUPER SHIFT, u", KeyCombo{{"SUPER", "SHIFT"}, "U"}},
      {"SUPER,", std::nullopt},
      {"SUPER_HYPER,U", std::nullopt},
      {"SUPER", std::nullopt},
      {"SUPER,U,exec,foot", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_binding_keys(c.keys), c.combo) << c.keys;
}

// The literal as Lua itself reads it: printed back byte for byte.
std::string through_lua(const std::string& literal) {
  const auto out = run_captured("lua5.4", {"-e", "io.write(" + literal + ")"}, 5000ms);
  EXPECT_TRUE(out.success) << out.stderr;
  return out.stdout;
}

TEST(BindingText, TheLuaLiteralCarriesAnyBytes) {
  if (run_captured("lua5.4", {"-v"}, 5000ms).stdout.empty()) GTEST_SKIP() << "no lua5.4";
  std::string every_byte;
  for (int c = 0; c < 256; ++c) every_byte.push_back(static_cast<char>(c));
  for (const std::string& text :
       {std::string("touch '/tmp/a b' \"c\" \\d ]] ]=] [[e]] $(f) `g` ; h\ni"), every_byte,
        std::string("9"), std::string()}) {
    const std::string literal = lua_string_literal(text);
    EXPECT_EQ(through_lua(literal), text);
    // Plain printable ASCII without a slash: nothing for hyprctl's request routing to trip on.
    for (const char c : literal) {
      EXPECT_TRUE(c >= 0x20 && c < 0x7f) << literal;
      EXPECT_NE(c, '/') << literal;
    }
  }
}

TEST(BindingText, TheLuaChunkTriesTheBindingBeforeRemovingAnything) {
  const std::string chunk = lua_replace_chunk({{"SUPER"}, "E"}, "thunar");
  EXPECT_EQ(chunk,
            "local k = \"SUPER + E\" if hl.bind(k, hl.dsp.exec_cmd(\"thunar\")) then "
            "hl.unbind(k) hl.bind(k, hl.dsp.exec_cmd(\"thunar\")) end");
  EXPECT_FALSE(chunk.starts_with("-")) << "hyprctl would read it as a flag";
}

TEST(BindingText, ADescriptionTravelsWithEachProvidersBinding) {
  const KeyCombo combo{{"SUPER"}, "E"};
  EXPECT_EQ(lua_replace_chunk(combo, "thunar", "MOS Help: temporary binding"),
            "local k = \"SUPER + E\" if hl.bind(k, hl.dsp.exec_cmd(\"thunar\"), "
            "{description = \"MOS Help: temporary binding\"}) then hl.unbind(k) "
            "hl.bind(k, hl.dsp.exec_cmd(\"thunar\"), "
            "{description = \"MOS Help: temporary binding\"}) end");

  const struct {
    std::string_view description;
    HyprctlCall bind;
  } hyprlang[] = {
      {"", {"keyword", "bind", "SUPER,E,exec,thunar"}},
      {"MOS Help: temporary binding",
       {"keyword", "bindd", "SUPER,E,MOS Help: temporary binding,exec,thunar"}},
      // hyprland.conf would read a comma as the end of the description.
      {"one, two", {"keyword", "bind", "SUPER,E,exec,thunar"}},
  };
  for (const auto& c : hyprlang) {
    const auto calls = replace_calls(ConfigProvider::Hyprlang, combo, "thunar", c.description);
    ASSERT_TRUE(calls.has_value());
    EXPECT_EQ(*calls, (std::vector<HyprctlCall>{{"keyword", "unbind", "SUPER,E"}, c.bind}))
        << c.description;
  }
}

TEST(BindingText, OnlyOkIsSuccess) {
  for (const char* yes : {"ok", "ok\n", "ok\r\n"}) EXPECT_TRUE(answer_ok(yes)) << yes;
  for (const char* no : {"", "ok\nwarning: x", " ok", "okay", "error: ok", "unknown request",
                         "keyword can't work with non-legacy parsers. Use eval."})
    EXPECT_FALSE(answer_ok(no)) << no;
  EXPECT_EQ(answer_line("\n error: a\n\n  b \n"), "error: a / b");
  EXPECT_EQ(answer_line(" \n"), "no answer");
}

TEST(BindingText, KeyTextIsTheSameInEveryLocale) {
  testing::in_each_locale([] {
    // Under Turkish rules a locale's upper case of "i" is "İ", and of "shift" "SHİFT": the
    // compositor would read another key, or no modifier at all.
    EXPECT_EQ(bind_keys("shift + i"), "SHIFT,I");
    const auto combo = parse_combo("super + shift + i");
    ASSERT_TRUE(combo.has_value());
    EXPECT_EQ(lua_key_text(*combo), "SUPER + SHIFT + I");
    EXPECT_EQ(hyprlang_keys(*combo), "SUPER_SHIFT,I");
  });
}

}  // namespace
}  // namespace marlguide::services
