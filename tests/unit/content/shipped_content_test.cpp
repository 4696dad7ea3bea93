// The content a fresh install ships is test input: every file must load without a message,
// and every reference in it (key chips, rebinds, gotos) must hold against the example
// bindings.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pango/pango.h>

#include <array>
#include <cstdlib>
#include <map>
#include <set>
#include <variant>

#include "content/guides.hpp"
#include "content/keybinds.hpp"
#include "content/markdown.hpp"
#include "content/quick_fixes.hpp"
#include "content/symptoms.hpp"
#include "content/tour.hpp"
#include "services/captured_run.hpp"
#include "test_files.hpp"

namespace marlguide::content {
namespace {

namespace fs = std::filesystem;
using testing::stderr_of;
using namespace std::chrono_literals;

// Content is found under MARLGUIDE_SOURCE_ROOT when it is set, otherwise under the working
// directory, so running the tests from elsewhere without the variable makes every load miss.
fs::path source_root() {
  const char* root = std::getenv("MARLGUIDE_SOURCE_ROOT");
  return root ? fs::path(root) : fs::path(".");
}

fs::path content_root() { return source_root() / "content"; }

std::vector<Keybind> example_binds() {
  std::vector<Keybind> binds;
  // stderr_of captures what the loader writes to stderr, and any message at all fails the calling
  // test.
  const std::string err =
      stderr_of([&] { binds = load_keybinds(source_root() / "data/examples/binds.json"); });
  // EXPECT is non-fatal, so the bindings are still returned and later checks still run after a
  // load message.
  EXPECT_EQ(err, "");
  return binds;
}

bool pango_accepts(const std::string& markup) {
  GError* error = nullptr;
  // A length of -1 reads up to the terminating NUL, and an accelerator marker of 0 treats no
  // character as one. Only success matters here, so the error is freed unread.
  const bool ok = pango_parse_markup(markup.c_str(), -1, 0, nullptr, nullptr, nullptr, &error);
  if (error) g_error_free(error);
  return ok;
}

// Chips that show literal keys on purpose, because no example binding has them; every other
// chip must name an example binding. None today: keys the user has no binding for are written
// in bold, so that a chip always means "your own key for this".
const std::set<std::string, std::less<>> kLiteralChips{};

// Every key chip resolves and every text span renders (its emphasis markers balance).
void check_text(const std::string& where, const std::string& text,
                const std::vector<Keybind>& binds) {
  // Anything that is neither Text nor KeyChip is taken to be a RunButton. std::get throws
  // bad_variant_access if it is not one.
  auto check_spans = [&](const std::vector<Span>& spans) {
    for (const auto& span : spans) {
      if (const auto* t = std::get_if<Text>(&span)) {
        // span_markup's output must parse as Pango markup, or the text cannot be rendered.
        EXPECT_TRUE(pango_accepts(span_markup(t->text))) << where << ": " << t->text;
      } else if (const auto* chip = std::get_if<KeyChip>(&span)) {
        // A chip listed as literal must match no binding, so a listed chip that gains a binding
        // fails the test. While the set is empty, every chip takes the else branch.
        if (kLiteralChips.contains(chip->text)) {
          EXPECT_FALSE(find_keybind(binds, chip->text)) << chip->text << " is bound: not literal";
        } else {
          EXPECT_TRUE(find_keybind(binds, chip->text)) << where << ": no binding " << chip->text;
        }
      } else {
        const auto& run = std::get<RunButton>(span);
        EXPECT_FALSE(run.command.empty()) << where;
        EXPECT_FALSE(run.label.empty()) << where;
      }
    }
  };
  // Only paragraphs and bullets carry spans, so other blocks, such as code, are not checked here.
  for (const auto& block : parse_blocks(text)) {
    if (const auto* p = std::get_if<Paragraph>(&block)) check_spans(p->spans);
    if (const auto* b = std::get_if<Bullet>(&block)) check_spans(b->spans);
  }
}

TEST(ShippedContent, ExampleBindingsLoad) {
  const auto binds = example_binds();
  // The example set needs at least 20 bindings, including one with a demo command and one without
  // a dispatcher, so content can refer to both kinds.
  EXPECT_GE(binds.size(), 20u);
  EXPECT_TRUE(std::ranges::any_of(binds, [](const Keybind& b) { return b.demo_cmd.has_value(); }));
  EXPECT_TRUE(std::ranges::any_of(binds, [](const Keybind& b) { return !b.dispatcher; }));
}

TEST(ShippedContent, GuidesLoadWithTitlesTextsAndResolvableChips) {
  std::vector<Guide> guides;
  const std::string err =
      stderr_of([&] { guides = load_guides(content_root(), "/nonexistent/user/content"); });
  EXPECT_EQ(err, "");

  const auto binds = example_binds();
  std::map<std::string, int> per_category;
  int with_beginner_text = 0;
  for (const auto& guide : guides) {
    const std::string where = guide.category + "/" + guide.id;
    ++per_category[guide.category];
    EXPECT_FALSE(guide.meta.title.empty()) << where;
    // A rank of 6 or more is reported as no known category.
    EXPECT_LT(category_rank(guide.category), 6) << where << " is in no known category";
    // false selects the regular text. The beginner text is selected with true and checked only
    // where content.beginner.md exists in the guide's folder.
    const std::string text = guide_text(guide, false);
    EXPECT_FALSE(parse_blocks(text).empty()) << where << " has no text";
    check_text(where, text, binds);
    if (fs::exists(guide.path / "content.beginner.md")) {
      ++with_beginner_text;
      const std::string simple = guide_text(guide, true);
      // The beginner text must differ from the regular text, so getting the regular text back for
      // the beginner request fails.
      EXPECT_NE(simple, text) << where;
      EXPECT_FALSE(parse_blocks(simple).empty()) << where;
      check_text(where + " (beginner)", simple, binds);
    }
  }
  // References have the form category/id. The set is built over all guides first, so a guide may
  // refer to one loaded after it.
  std::set<std::string> keys;
  for (const auto& guide : guides) keys.insert(guide.category + "/" + guide.id);
  for (const auto& guide : guides)
    for (const auto& related : guide.meta.related)
      EXPECT_TRUE(keys.contains(related)) << guide.id << " relates to missing " << related;
  for (const char* category :
       {"getting-started", "daily-use", "customization", "apps", "troubleshooting", "advanced"}) {
    // operator[] yields zero for a category that has no guides, so a missing category fails here
    // instead of being skipped.
    EXPECT_GE(per_category[category], 2) << category;
  }
  EXPECT_GE(with_beginner_text, 3);
}

TEST(ShippedContent, SymptomTreesLoadAndEveryGotoResolves) {
  SymptomTable table;
  // Only the shipped questionnaire folder is loaded, so the results do not depend on any user's
  // files.
  const std::array<fs::path, 1> dirs{content_root() / "troubleshooting/_symptoms"};
  const std::string err = stderr_of([&] { table = load_symptoms(dirs); });
  EXPECT_EQ(err, "");

  // find_node returns nullptr when either the symptom or the node is absent, so each known symptom
  // needs a start node.
  for (const auto& known : known_symptoms())
    EXPECT_NE(find_node(table, known.id, "start"), nullptr) << known.id;
  // The questionnaires beyond the known ones are offered under their files' titles.
  std::set<std::string> offered;
  for (const auto& symptom : offered_symptoms(table)) {
    offered.insert(symptom.id);
    EXPECT_NE(find_node(table, symptom.id, "start"), nullptr) << symptom.id;
  }
  for (const char* id : {"screen-share-black", "second-monitor", "bluetooth-wont-connect"})
    EXPECT_TRUE(offered.contains(id)) << id;

  int cross_symptom = 0;
  for (const auto& [symptom, nodes] : table) {
    // start counts as reached from the outset. Any other node counts only when an option in the
    // same questionnaire points at it, so a node reached only from another questionnaire is
    // reported as unreachable.
    std::set<std::string> reached{"start"};
    for (const auto& node : nodes) {
      EXPECT_FALSE(node.prompt.empty()) << symptom << ":" << node.id;
      for (const auto& option : node.options) {
        // resolve_goto turns an option's go_to into a symptom and node pair. A pair naming another
        // symptom is a link into a different questionnaire.
        const auto target = resolve_goto(table, symptom, option.go_to);
        EXPECT_NE(find_node(table, target.symptom, target.node), nullptr)
            << symptom << ":" << node.id << " -> " << option.go_to;
        if (target.symptom == symptom) reached.insert(target.node);
        if (target.symptom != symptom) ++cross_symptom;
      }
      if (node.fix) {
        EXPECT_FALSE(node.fix->command.empty()) << symptom << ":" << node.id;
      }
    }
    for (const auto& node : nodes)
      EXPECT_TRUE(reached.contains(node.id)) << symptom << ":" << node.id << " is unreachable";
  }
  // At least one link between questionnaires must exist, so resolving gotos across files is
  // exercised.
  EXPECT_GE(cross_symptom, 1);

  // Every way through a questionnaire offers a fix before it ends: a node without answers
  // either is a fix or is reached past one. (A goto into another questionnaire continues
  // there, and that one is checked on its own.)
  for (const auto& [symptom, nodes] : table) {
    // Depth-first walk over pairs of node and whether a fix was offered on the way. A node can be
    // visited twice, since the verdict at a dead end depends on the path. With start→a(fix)→end
    // and start→end, end is seen as (end,true) and (end,false), and if end offers no fix only the
    // second fails.
    std::set<std::pair<std::string, bool>> seen;
    std::vector<std::pair<std::string, bool>> todo{{"start", false}};
    while (!todo.empty()) {
      const auto [id, fixed_before] = todo.back();
      todo.pop_back();
      // insert returns false for a pair already seen, which stops cycles from looping.
      if (!seen.insert({id, fixed_before}).second) continue;
      const SymptomNode* node = find_node(table, symptom, id);
      // A missing target was already reported in the loop above, so it is just skipped here.
      if (!node) continue;
      const bool fixed = fixed_before || node->fix.has_value();
      if (node->options.empty()) {
        EXPECT_TRUE(fixed) << symptom << ":" << id << " ends a way that offered no fix";
      }
      for (const auto& option : node->options) {
        const auto target = resolve_goto(table, symptom, option.go_to);
        // Targets in other questionnaires are not followed, because each questionnaire is walked
        // from its own start.
        if (target.symptom == symptom) todo.emplace_back(target.node, fixed);
      }
    }
  }
}

TEST(ShippedContent, OnboardingTourLoadsAndItsKeysExist) {
  std::vector<Step> steps;
  const std::string err =
      stderr_of([&] { steps = load_tour(content_root() / "tours/onboarding.toml"); });
  EXPECT_EQ(err, "");
  // The tour must have between 5 and 8 steps, inclusive.
  EXPECT_GE(steps.size(), 5u);
  EXPECT_LE(steps.size(), 8u);

  const auto binds = example_binds();
  for (const auto& step : steps) {
    EXPECT_FALSE(step.title.empty()) << step.id;
    EXPECT_FALSE(parse_blocks(step.body).empty()) << step.id;
    check_text("tour step " + step.id, step.body, binds);
    // A step that asks the user to rebind a combo needs an event to detect success. The combo must
    // name an example binding whose dispatcher starts a program with exec.
    if (step.rebind_combo) {
      EXPECT_TRUE(step.success_event) << step.id << ": a rebind needs an event";
      const auto bind = find_keybind(binds, *step.rebind_combo);
      ASSERT_TRUE(bind) << step.id << ": no binding " << *step.rebind_combo;
      // The dispatcher is optional, and the && keeps an unset one from being dereferenced.
      EXPECT_TRUE(bind->dispatcher && bind->dispatcher->starts_with("exec,"))
          << step.id << ": " << *step.rebind_combo << " starts no program";
    }
    // A step that expects a window of some class must also have a launch command.
    if (step.target_window_class) {
      EXPECT_TRUE(step.launch) << step.id;
    }
  }
}

// What a translation keeps of a text as it is: its key chips, the commands of its Run buttons
// and its code spans, each as often.
std::multiset<std::string> fixed_parts(const std::string& text) {
  // A multiset, so a part that occurs twice in the English text must occur twice in the
  // translation.
  std::multiset<std::string> parts;
  for (const auto& block : parse_blocks(text)) {
    const std::vector<Span>* spans = nullptr;
    if (const auto* p = std::get_if<Paragraph>(&block)) spans = &p->spans;
    if (const auto* b = std::get_if<Bullet>(&block)) spans = &b->spans;
    if (!spans) continue;
    for (const auto& span : *spans) {
      if (const auto* chip = std::get_if<KeyChip>(&span)) parts.insert("key " + chip->text);
      if (const auto* run = std::get_if<RunButton>(&span)) parts.insert("run " + run->command);
      if (const auto* t = std::get_if<Text>(&span)) {
        // Backticks pair up from left to right, and an unpaired last backtick is ignored. For
        // example, "a `x` b `y` `" yields "code x" and "code y".
        std::size_t open = t->text.find('`');
        while (open != std::string::npos) {
          const std::size_t close = t->text.find('`', open + 1);
          if (close == std::string::npos) break;
          parts.insert("code " + t->text.substr(open + 1, close - open - 1));
          open = t->text.find('`', close + 1);
        }
      }
    }
  }
  return parts;
}

// The language list passed to the loaders to pick German translations.
const std::vector<std::string> kGerman{"de"};

TEST(ShippedContent, GuidesInGermanKeepEveryKeyCommandAndCodeSpan) {
  const auto english = load_guides(content_root(), "/nonexistent/user/content");
  std::vector<Guide> german;
  const std::string err = stderr_of(
      [&] { german = load_guides(content_root(), "/nonexistent/user/content", kGerman); });
  EXPECT_EQ(err, "");
  // Guides are compared by index, so the German load must give the same guides in the same order;
  // the path check below catches a different order.
  ASSERT_EQ(german.size(), english.size());

  const auto binds = example_binds();
  int translated = 0;
  for (std::size_t i = 0; i < english.size(); ++i) {
    const Guide& en = english[i];
    const Guide& de = german[i];
    ASSERT_EQ(de.path, en.path);
    const std::string where = en.category + "/" + en.id + " (de)";
    // Every guide can be found and browsed in German.
    EXPECT_NE(de.meta.title, en.meta.title) << where;
    EXPECT_FALSE(de.meta.tags.empty()) << where;
    EXPECT_NE(de.meta.tags, en.meta.tags) << where;
    // The first steps and the troubleshooting guides can also be read in German.
    if (en.category != "getting-started" && en.category != "troubleshooting") continue;
    ++translated;
    for (bool beginner : {false, true}) {
      SCOPED_TRACE(where + (beginner ? " beginner" : ""));
      const char* file = beginner ? "content.beginner.md" : "content.md";
      const char* german_file = beginner ? "content.beginner.de.md" : "content.de.md";
      // A German beginner text is required only where the English guide has a beginner text.
      if (!fs::exists(en.path / file)) continue;
      EXPECT_TRUE(fs::exists(en.path / german_file));
      const std::string text = guide_text(de, beginner);
      EXPECT_NE(text, guide_text(en, beginner));
      EXPECT_FALSE(parse_blocks(text).empty());
      check_text(where, text, binds);
      // Key chips, Run commands and code spans are compared as multisets. A translation may
      // reorder them but not add, drop or change one.
      EXPECT_EQ(fixed_parts(text), fixed_parts(guide_text(en, beginner)));
    }
  }
  EXPECT_GE(translated, 6);
}

TEST(ShippedContent, TheTourInGermanTranslatesEveryStepAndKeepsItsKeys) {
  const fs::path file = content_root() / "tours/onboarding.toml";
  const auto english = load_tour(file);
  std::vector<Step> german;
  const std::string err = stderr_of([&] { german = load_tour(file, kGerman); });
  EXPECT_EQ(err, "");
  // Steps are compared by index, so the German tour must list the same steps in the same order.
  ASSERT_EQ(german.size(), english.size());

  const auto binds = example_binds();
  for (std::size_t i = 0; i < english.size(); ++i) {
    SCOPED_TRACE(english[i].id);
    EXPECT_NE(german[i].title, english[i].title);
    EXPECT_NE(german[i].body, english[i].body);
    check_text("tour step " + german[i].id + " (de)", german[i].body, binds);
    // Keys, Run commands and code spans must match the English step exactly, counted as multisets.
    EXPECT_EQ(fixed_parts(german[i].body), fixed_parts(english[i].body));
  }
  // Every step of the translation is one of the tour's, once.
  const auto translation =
      parse_tour_translation(testing::read_file(content_root() / "tours/onboarding.de.toml"));
  ASSERT_TRUE(translation) << translation.error();
  std::multiset<std::string> ids;
  for (const auto& step : *translation) ids.insert(step.id);
  for (const auto& step : english) EXPECT_EQ(ids.count(step.id), 1u) << step.id;
  // Each English id occurs exactly once, so a total equal to the English count leaves no room for
  // ids the tour lacks.
  EXPECT_EQ(ids.size(), english.size());
}

// Nodes and options are compared by index against the English questionnaires: texts must change,
// while targets and commands must stay the same.
TEST(ShippedContent, EveryQuestionnaireInGermanTranslatesEveryTextAndKeepsWhatItDoes) {
  const fs::path dir = content_root() / "troubleshooting/_symptoms";
  const std::array<fs::path, 1> dirs{dir};
  const auto english = load_symptoms(dirs);
  SymptomTable german;
  const std::string err = stderr_of([&] { german = load_symptoms(dirs, kGerman); });
  EXPECT_EQ(err, "");
  // A German file picked up as a questionnaire of its own would add a symptom, and the sizes would
  // differ.
  ASSERT_EQ(german.size(), english.size()) << "a translation loaded as a symptom";

  for (const auto& [symptom, en] : english) {
    const auto& de = german.at(symptom);
    ASSERT_EQ(de.size(), en.size()) << symptom;
    // A translated title is required only where the English questionnaire has a title.
    if (english.titles.contains(symptom)) {
      ASSERT_TRUE(german.titles.contains(symptom)) << symptom;
      EXPECT_NE(german.titles.at(symptom), english.titles.at(symptom)) << symptom;
    }
    for (std::size_t i = 0; i < en.size(); ++i) {
      SCOPED_TRACE(symptom + ":" + en[i].id);
      EXPECT_NE(de[i].prompt, en[i].prompt);
      ASSERT_EQ(de[i].options.size(), en[i].options.size());
      for (std::size_t o = 0; o < en[i].options.size(); ++o) {
        EXPECT_NE(de[i].options[o].label, en[i].options[o].label) << o;
        // go_to targets stay identical so the German questionnaire leads the same way; only the
        // labels change.
        EXPECT_EQ(de[i].options[o].go_to, en[i].options[o].go_to) << o;
      }
      ASSERT_EQ(de[i].fix.has_value(), en[i].fix.has_value());
      if (en[i].fix) {
        EXPECT_NE(de[i].fix->description, en[i].fix->description);
        // The fix command must be the English one, so a translated questionnaire runs exactly what
        // the English one runs.
        EXPECT_EQ(de[i].fix->command, en[i].fix->command);
      }
    }
    // Each translated node is one of the file's, with as many labels as it has options.
    const auto translation =
        parse_symptom_translation(testing::read_file(dir / (symptom + ".de.toml")));
    ASSERT_TRUE(translation) << symptom << ": " << translation.error();
    for (const auto& node : translation->nodes) {
      const SymptomNode* original = find_node(english, symptom, node.id);
      ASSERT_NE(original, nullptr) << symptom << ":" << node.id;
      EXPECT_EQ(node.option_labels.size(), original->options.size()) << symptom << ":" << node.id;
    }
    EXPECT_EQ(translation->nodes.size(), en.size()) << symptom;
  }
}

// Every command the content and the Home page run, with where it comes from.
std::vector<std::pair<std::string, std::string>> shipped_commands() {
  // Pairs of origin and command, where the origin is only a label for failure messages.
  std::vector<std::pair<std::string, std::string>> out;
  const auto add_runs = [&](const std::string& where, const std::string& text) {
    for (const auto& block : parse_blocks(text)) {
      const std::vector<Span>* spans = nullptr;
      if (const auto* p = std::get_if<Paragraph>(&block)) spans = &p->spans;
      if (const auto* b = std::get_if<Bullet>(&block)) spans = &b->spans;
      if (!spans) continue;
      for (const auto& span : *spans)
        if (const auto* run = std::get_if<RunButton>(&span)) out.emplace_back(where, run->command);
    }
  };
  // Both texts are taken from every guide, so Run buttons in beginner texts are checked too.
  for (const auto& guide : load_guides(content_root(), "/nonexistent/user/content")) {
    add_runs(guide.id, guide_text(guide, false));
    add_runs(guide.id + " (beginner)", guide_text(guide, true));
  }
  for (const auto& step : load_tour(content_root() / "tours/onboarding.toml")) {
    add_runs("tour " + step.id, step.body);
    // A tour step's launch command runs like a Run button, so it is checked with them.
    if (step.launch) out.emplace_back("tour " + step.id + " launch", *step.launch);
  }
  const std::array<fs::path, 1> dirs{content_root() / "troubleshooting/_symptoms"};
  for (const auto& [symptom, nodes] : load_symptoms(dirs))
    for (const auto& node : nodes)
      if (node.fix) out.emplace_back(symptom + ":" + node.id, node.fix->command);
  // The built-in quick fixes are run from the Home page, so they are checked with the content.
  for (const auto& fix : content::quick_fixes()) out.emplace_back(fix.name, fix.command);
  return out;
}

TEST(ShippedContent, EveryCommandIsShellAndTheUserSeesWhatNeedsThemThrough) {
  const auto commands = shipped_commands();
  // At least 30 commands are expected, so a loader that finds nothing fails here.
  EXPECT_GE(commands.size(), 30u);
  // Commands that need the administrator's password or ask questions: they run in a terminal
  // (kitty --hold), and those needing privileges through pkexec there, or a detached run
  // would fail or wait unseen.
  const std::array<std::string_view, 4> interactive = {"mos-update", "snapper", "pacman", "sudo"};
  for (const auto& [where, command] : commands) {
    SCOPED_TRACE(where + ": " + command);
    // sh -n parses the command without running it, so only its syntax is checked. The 5 second
    // limit bounds a hang.
    const auto syntax = services::run_captured("sh", {"-n", "-c", command}, 5000ms);
    EXPECT_TRUE(syntax.success) << syntax.stderr;
    const bool in_terminal = command.starts_with("kitty --hold ");
    // This is a plain substring match, so a command containing one of these words anywhere, even
    // inside a longer word, must run under kitty --hold.
    for (const auto word : interactive) {
      if (command.find(word) != std::string::npos) {
        EXPECT_TRUE(in_terminal) << word;
      }
    }
    // systemctl without --user acts on system services. Such a command, and a snapper create, must
    // run in the terminal and go through pkexec.
    const bool system_service = command.find("systemctl ") != std::string::npos &&
                                command.find("systemctl --user ") == std::string::npos;
    const bool changes_snapshots = command.find("snapper ") != std::string::npos &&
                                   command.find(" create") != std::string::npos;
    if (system_service || changes_snapshots) {
      EXPECT_TRUE(in_terminal);
      EXPECT_NE(command.find("pkexec "), std::string::npos);
    }
    // A folder is made before it is opened.
    if (command.find("xdg-open ~/Pictures/Screenshots") != std::string::npos) {
      EXPECT_NE(command.find("mkdir -p ~/Pictures/Screenshots"), std::string::npos);
    }
  }
}

TEST(ShippedContent, TextsTellHyprlandsLuaConfigurationAndWhatKeysReallyDo) {
  std::string all;
  // All guide texts, regular and beginner, and all tour bodies are joined into one string, and
  // each listed phrase must occur nowhere in it.
  for (const auto& guide : load_guides(content_root(), "/nonexistent/user/content"))
    all += guide_text(guide, false) + guide_text(guide, true);
  for (const auto& step : load_tour(content_root() / "tours/onboarding.toml")) all += step.body;
  // Refused under a Lua configuration, or the old dispatch syntax it no longer reads.
  for (const char* refused :
       {"hyprctl keyword bind", "hyprctl keyword monitor HDMI", "hyprctl dispatch exec",
        "hyprctl dispatch workspace", "without following it", "in a few seconds"})
    EXPECT_EQ(all.find(refused), std::string::npos) << refused;
}

}  // namespace
}  // namespace marlguide::content
