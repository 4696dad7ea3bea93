// What the shipped guides teach about hyprland.lua and hyprctl must be what Hyprland 0.55 and
// later accept: every Lua snippet compiles with luac and runs against a model of Hyprland's
// Lua interface (fixtures/hyprland_api.lua, which names the source of each entry), and no
// text teaches a form that the Lua configuration no longer reads.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <variant>

#include "content/guides.hpp"
#include "content/markdown.hpp"
#include "content/symptoms.hpp"
#include "content/tour.hpp"
#include "services/captured_run.hpp"
#include "test_files.hpp"

namespace marlguide::content {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path source_root() {
  const char* root = std::getenv("MARLGUIDE_SOURCE_ROOT");
  return root ? fs::path(root) : fs::path(".");
}

fs::path content_root() { return source_root() / "content"; }

// What one text teaches: its Lua, and the faults found without running anything. Code blocks
// are what a user pastes into hyprland.lua; inline code is a fragment of the sentence around
// it (an expression such as `hl.unbind`, or a line that the sentence places in a hook).
struct Snippet {
  std::string lua;
  bool fragment = false;
};

struct Taught {
  std::vector<Snippet> lua;
  std::vector<std::string> faults;
};

// Runs Lua snippets through luac and the model of Hyprland's interface.
class LuaChecker {
 public:
  // The first fault of the snippet, or nothing.
  std::optional<std::string> fault(const std::string& lua) { return fault(Snippet{lua}); }

  std::optional<std::string> fault(const Snippet& snippet) {
    // A fragment may be an expression rather than a statement.
    std::string lua = snippet.lua;
    if (snippet.fragment && !compiles(lua)) lua = "return " + lua;
    const fs::path file = dir_.write("snippet-" + std::to_string(next_++) + ".lua", lua);
    const auto compiled = services::run_captured("luac5.4", {"-p", file.string()}, 10s);
    if (!compiled.success)
      return "luac: " + (compiled.stderr.empty() ? "did not run" : compiled.stderr);
    std::vector<std::string> args{
        (source_root() / "tests/unit/content/fixtures/hyprland_api.lua").string()};
    if (snippet.fragment) args.emplace_back("--fragment");
    args.push_back(file.string());
    const auto model = services::run_captured("lua5.4", args, 10s);
    if (!model.success) return model.stdout.empty() ? model.stderr : model.stdout;
    return std::nullopt;
  }

 private:
  bool compiles(const std::string& lua) {
    const fs::path file = dir_.write("snippet-" + std::to_string(next_++) + ".lua", lua);
    return services::run_captured("luac5.4", {"-p", file.string()}, 10s).success;
  }

  testing::TempDir dir_;
  int next_ = 0;
};

// The hyprctl calls of a shell command, checked; the Lua they carry goes to `lua`. A dispatch
// is evaluated by Hyprland as "return hl.dispatch(<text>)", so that is what is checked.
std::vector<std::string> shell_faults(std::string_view command, std::vector<Snippet>& lua) {
  std::vector<std::string> faults;
  for (std::size_t at = command.find("hyprctl "); at != std::string_view::npos;
       at = command.find("hyprctl ", at + 1)) {
    std::string_view rest = command.substr(at + 8);
    // Flags before the request: -j, and -i with an instance.
    while (rest.starts_with("-")) {
      const bool instance = rest.starts_with("-i ");
      rest.remove_prefix(std::min(rest.size(), rest.find(' ') + 1));
      if (instance) rest.remove_prefix(std::min(rest.size(), rest.find(' ') + 1));
    }
    const std::string_view request = rest.substr(0, rest.find_first_of(" ;&|)'\"`\n"));
    const std::string_view argument = rest.substr(request.size());
    // Naming a request, or an elided form ("hyprctl keyword monitor …"), teaches no command.
    const std::string_view line = argument.substr(0, argument.find('\n'));
    if (line.find_first_not_of(' ') == std::string_view::npos || line.ends_with("\u2026") ||
        line.ends_with("...")) {
      continue;
    }
    if (request == "keyword") faults.push_back("hyprctl keyword is refused under Lua: use eval");
    if (request == "setprop") faults.push_back("hyprctl setprop is not a Hyprland request");
    if (request != "dispatch" && request != "eval") continue;
    if (!argument.starts_with(" '")) {
      faults.push_back("hyprctl " + std::string(request) +
                       " takes Lua in single quotes: " + std::string(command.substr(at)));
      continue;
    }
    const auto close = argument.find('\'', 2);
    if (close == std::string_view::npos) {
      faults.push_back("unclosed quote: " + std::string(command.substr(at)));
      continue;
    }
    const std::string inner(argument.substr(2, close - 2));
    lua.push_back({request == "dispatch" ? "return hl.dispatch(" + inner + ")" : inner});
  }
  return faults;
}

// The inline code spans of a text span.
std::vector<std::string> code_spans(const std::string& text) {
  std::vector<std::string> spans;
  std::size_t open = text.find('`');
  while (open != std::string::npos) {
    const std::size_t close = text.find('`', open + 1);
    if (close == std::string::npos) break;
    spans.push_back(text.substr(open + 1, close - open - 1));
    open = text.find('`', close + 1);
  }
  return spans;
}

void check_command(const std::string& command, Taught& taught) {
  for (auto& fault : shell_faults(command, taught.lua)) taught.faults.push_back(std::move(fault));
  if (command.find("hyprland.conf") != std::string::npos)
    taught.faults.push_back("hyprland.conf in a command: " + command);
}

Taught taught_by(const std::string& text) {
  Taught taught;
  for (const auto& block : parse_blocks(text)) {
    if (const auto* code = std::get_if<CodeBlock>(&block)) {
      if (code->language == "lua")
        taught.lua.push_back({code->text});
      else
        check_command(code->text, taught);
      continue;
    }
    const std::vector<Span>* spans = nullptr;
    if (const auto* p = std::get_if<Paragraph>(&block)) spans = &p->spans;
    if (const auto* b = std::get_if<Bullet>(&block)) spans = &b->spans;
    if (!spans) continue;
    for (const auto& span : *spans) {
      if (const auto* run = std::get_if<RunButton>(&span)) check_command(run->command, taught);
      const auto* t = std::get_if<Text>(&span);
      if (!t) continue;
      for (const auto& code : code_spans(t->text)) {
        if (code.find("hyprctl") != std::string::npos)
          check_command(code, taught);
        else if (code.find("hl.") != std::string::npos)
          taught.lua.push_back({code, true});
      }
      // Naming the old file is fine when the same line says which file counts now.
      if (t->text.find("hyprland.conf") != std::string::npos &&
          t->text.find("hyprland.lua") == std::string::npos)
        taught.faults.push_back("hyprland.conf as the configuration: " + t->text);
    }
  }
  return taught;
}

// Every text the program ships, with where it comes from: guides in every mode and in
// German, the tour, and the questionnaires' fixes.
std::vector<std::pair<std::string, std::string>> shipped_texts() {
  std::vector<std::pair<std::string, std::string>> out;
  const std::vector<std::string> german{"de"};
  for (const auto& languages : {std::vector<std::string>{}, german}) {
    const std::string tag = languages.empty() ? "" : " (de)";
    for (const auto& guide : load_guides(content_root(), "/nonexistent/user/content", languages)) {
      const std::string where = guide.category + "/" + guide.id + tag;
      out.emplace_back(where, guide_text(guide, false));
      out.emplace_back(where + " (beginner)", guide_text(guide, true));
    }
  }
  for (const auto& step : load_tour(content_root() / "tours/onboarding.toml"))
    out.emplace_back("tour " + step.id, step.body);
  return out;
}

TEST(ShippedSnippets, EveryLuaSnippetIsOneHyprlandRuns) {
  LuaChecker checker;
  std::size_t snippets = 0;
  for (const auto& [where, text] : shipped_texts()) {
    const Taught taught = taught_by(text);
    for (const auto& fault : taught.faults) ADD_FAILURE() << where << ": " << fault;
    for (const auto& snippet : taught.lua) {
      ++snippets;
      if (const auto fault = checker.fault(snippet))
        ADD_FAILURE() << where << ":\n" << snippet.lua << "\n" << *fault;
    }
  }
  const std::array<fs::path, 1> dirs{content_root() / "troubleshooting/_symptoms"};
  for (const auto& [symptom, nodes] : load_symptoms(dirs)) {
    for (const auto& node : nodes) {
      if (!node.fix) continue;
      Taught taught;
      check_command(node.fix->command, taught);
      for (const auto& fault : taught.faults)
        ADD_FAILURE() << symptom << ":" << node.id << ": " << fault;
      for (const auto& snippet : taught.lua)
        if (const auto fault = checker.fault(snippet))
          ADD_FAILURE() << symptom << ":" << node.id << ": " << *fault;
    }
  }
  // The library teaches configuration; a check that found nothing to check proves nothing.
  EXPECT_GT(snippets, 0u);
}

// The forms the model must accept: taken from Hyprland's example configuration and the
// documented calls, one for each kind of thing the guides teach.
TEST(ShippedSnippets, TheModelAcceptsWhatHyprlandAccepts) {
  LuaChecker checker;
  const char* accepted[] = {
      R"lua(hl.bind("SUPER + Q", hl.dsp.exec_cmd("kitty"), { description = "Open terminal" }))lua",
      R"lua(hl.bind("SUPER + SHIFT + 3", hl.dsp.window.move({ workspace = 3, follow = false })))lua",
      R"lua(hl.bind("SUPER + mouse:272", hl.dsp.window.drag(), { mouse = true }))lua",
      R"lua(hl.bind("XF86AudioRaiseVolume", hl.dsp.exec_cmd("wpctl set-volume -l 1 @DEFAULT_AUDIO_SINK@ 5%+"), { locked = true, repeating = true }))lua",
      R"lua(hl.bind("SUPER + Tab", function() hl.dispatch(hl.dsp.window.cycle_next()); hl.dispatch(hl.dsp.window.bring_to_top()) end))lua",
      "hl.bind(\"ALT + R\", hl.dsp.submap(\"resize\"))\nhl.define_submap(\"resize\", function()\n"
      "    hl.bind(\"right\", hl.dsp.window.resize({ x = 10, y = 0, relative = true }), { "
      "repeating = true })\n"
      "    hl.bind(\"escape\", hl.dsp.submap(\"reset\"))\nend)",
      R"lua(hl.config({ input = { kb_layout = "us,cz", kb_variant = ",qwerty", kb_options = "grp:alt_shift_toggle" } }))lua",
      R"lua(hl.config({ input = { touchpad = { natural_scroll = true, tap_to_click = true } } }))lua",
      R"lua(hl.gesture({ fingers = 3, direction = "horizontal", action = "workspace" }))lua",
      R"lua(hl.device({ name = "epic-mouse-v1", sensitivity = -0.5 }))lua",
      R"lua(hl.monitor({ output = "", mode = "preferred", position = "auto", scale = "auto" }))lua",
      R"lua(hl.on("hyprland.start", function() hl.exec_cmd("waybar"); hl.exec_cmd("hypridle") end))lua",
      R"lua(hl.env("SSH_AUTH_SOCK", os.getenv("XDG_RUNTIME_DIR") .. "/ssh-agent.socket"))lua",
      R"lua(hl.window_rule({ match = { class = "^(pavucontrol)$" }, float = true }))lua",
      R"lua(hl.config({ general = { col = { active_border = { colors = {"rgba(33ccffee)", "rgba(00ff99ee)"}, angle = 45 } } } }))lua",
      R"lua(return hl.dispatch(hl.dsp.dpms({ action = "disable" })))lua",
      R"lua(return hl.dispatch(hl.dsp.pass({ window = "class:^(wechat)$" })))lua",
  };
  for (const char* lua : accepted) EXPECT_EQ(checker.fault(lua), std::nullopt) << lua;
}

// The wrong snippets of Hyprland's own wiki and tools, and the old forms that Lua configurations
// refuse: each must fail the check that the shipped texts pass.
TEST(ShippedSnippets, WrongWikiSnippetsAndOldFormsFail) {
  LuaChecker checker;
  struct LuaCase {
    const char* lua;
    const char* fault;
  } lua_cases[] = {
      // A hyprlang comment in Lua (the wiki's MOUSE5 example).
      {"hl.bind(\"SUPER + mouse:276\", hl.dsp.pass({ window = \"class:^(obs)$\" })) # Pass MOUSE5",
       "luac"},
      {"# Pass MOUSE5 to OBS\nhl.bind(\"SUPER + Q\", hl.dsp.window.close())", "'#' comment"},
      // The submap's name unquoted: a nil name.
      {"hl.define_submap(main_submap, function() end)", "hl.define_submap's name must be a string"},
      // A submap defined through the dispatcher that only enters one.
      {"hl.bind(\"SUPER + B\", hl.dsp.submap(\"submapB\", \"reset\", function() end))",
       "hl.dsp.submap takes only a submap name"},
      {"hl.bind(\"SUPER + 1\", hl.workspace(1))", "hl.workspace does not exist"},
      {"hl.bind(\"SUPER + mouse_down\", hl.focus.workspace(\"e+1\"))", "hl.focus does not exist"},
      {"hl.bind(\"SUPER + F10\", hl.dsp.pass({class = \"^(wechat)$\"}))",
       "hl.dsp.pass has no field 'class'"},
      {"hl.config({ gestures = { workspace_swipe = true } })",
       "unknown config key 'gestures.workspace_swipe'"},
      {"hl.config({ gestures = { workspace_swipe_fingers = 3 } })",
       "unknown config key 'gestures.workspace_swipe_fingers'"},
      {"hl.bind(\"SUPER + X\", hl.dsp.exec_cmd(\"foot\"), { repeat = true })", "luac"},
      {"hl.bind(\"SUPER + X\", hl.dsp.exec_cmd(\"foot\"), { [\"repeat\"] = true })",
       "no 'repeat' flag"},
      {"hl.exec_cmd(\"waybar\")", "runs again on every reload"},
      {"hl.bind(\"SUPER + Enter\", hl.dsp.exec_cmd(\"kitty\"))", "Return is"},
      {"hl.bind(\"Q + SUPER\", hl.dsp.window.close())", "modifiers cannot appear after keys"},
      {"hl.bind(\"SUPER + Q\", \"killactive\")", "must be an hl.dsp dispatcher or a function"},
  };
  for (const auto& c : lua_cases) {
    const auto fault = checker.fault(c.lua);
    ASSERT_TRUE(fault) << c.lua;
    EXPECT_THAT(*fault, ::testing::HasSubstr(c.fault)) << c.lua;
  }

  // Shell and text forms: hypridle's shipped example, the old dispatch syntax, keyword.
  struct TextCase {
    const char* text;
    const char* fault;  // a fault found without Lua, or empty when the Lua fails
  } text_cases[] = {
      {"```ini\nlistener {\n    on-timeout = hyprctl dispatch dpms off\n}\n```", "single quotes"},
      {"- `hyprctl dispatch exec kitty` opens a terminal.", "single quotes"},
      {"[Run]hyprctl dispatch workspace 3|Go to workspace 3[/Run]", "single quotes"},
      {"- `hyprctl keyword general:gaps_in 10` changes the gaps.", "keyword is refused"},
      {"- `hyprctl -j keyword monitor HDMI-A-1,preferred,auto,1`", "keyword is refused"},
      {"- Edit `~/.config/hypr/hyprland.conf` and save.", "hyprland.conf"},
      {"Your settings are in hyprland.conf in the hypr folder.", "hyprland.conf"},
      {"- `hyprctl dispatch 'workspace 3'` switches.", ""},
      {"- `hyprctl dispatch 'hl.dispatch(hl.dsp.exit())'` quits.", ""},
      {"- `hyprctl eval 'hl.config({ gestures = { workspace_swipe = true } })'`", ""},
  };
  for (const auto& c : text_cases) {
    const Taught taught = taught_by(c.text);
    if (*c.fault) {
      ASSERT_FALSE(taught.faults.empty()) << c.text;
      EXPECT_THAT(taught.faults.front(), ::testing::HasSubstr(c.fault)) << c.text;
      continue;
    }
    EXPECT_TRUE(taught.faults.empty()) << c.text;
    ASSERT_EQ(taught.lua.size(), 1u) << c.text;
    EXPECT_TRUE(checker.fault(taught.lua.front())) << c.text << " → " << taught.lua.front().lua;
  }

  // And what is right passes: naming the old file beside the new one, the Lua forms of hyprctl.
  for (const char* right : {
           "- `hyprland.conf` is no longer read once `hyprland.lua` exists.",
           "The old `hyprctl keyword monitor …` commands do nothing; `hyprctl eval` replaces them.",
           "- Inside the hook, `hl.exec_cmd(\"waybar\")` starts the panel; `hl.unbind` removes "
           "keys.",
           "- `hyprctl dispatch 'hl.dsp.focus({ workspace = 3 })'` switches to workspace 3.",
           "[Run]hyprctl -j dispatch 'hl.dsp.exec_cmd(\"kitty\")'|Open a terminal[/Run]",
           "```ini\n    on-timeout = hyprctl dispatch 'hl.dsp.dpms({ action = \"disable\" })'\n```",
       }) {
    const Taught taught = taught_by(right);
    EXPECT_TRUE(taught.faults.empty()) << right << ": " << taught.faults.front();
    for (const auto& lua : taught.lua) EXPECT_EQ(checker.fault(lua), std::nullopt) << right;
  }
}

}  // namespace
}  // namespace marlguide::content
