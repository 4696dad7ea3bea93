// Every reader of the program's files against files a new user may really have: nested far
// too deep, a named pipe or a folder where a file should be, NUL bytes, one enormous line,
// bytes that are not UTF-8. Each gives the reader's one-line message or its silence, never a
// hang (an alarm ends the test instead), and leaves the user's file as it was.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <functional>

#include "config/state.hpp"
#include "content/guides.hpp"
#include "content/keybinds.hpp"
#include "content/symptoms.hpp"
#include "content/tour.hpp"
#include "marl-theme/colors.hpp"
#include "services/hyprland_json.hpp"
#include "test_files.hpp"

namespace marlguide {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::TempDir;

enum class Format { Json, Toml };

// One hostile shape: how to put it at a path, and whether the reader speaks up about it.
struct Shape {
  const char* name;
  std::function<void(const fs::path&, Format)> make;
  bool reported;  // the reader's one-line message; otherwise silence
};

void write(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  testing::write_file(path, text);
}

const std::array<Shape, 6> kShapes = {{
    {"deep nesting",
     [](const fs::path& p, Format f) {
       write(p, (f == Format::Json ? "" : "x = ") + std::string(100000, '['));
     },
     true},
    {"named pipe",
     [](const fs::path& p, Format) {
       fs::create_directories(p.parent_path());
       ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
     },
     false},
    {"folder", [](const fs::path& p, Format) { fs::create_directories(p); }, false},
    {"NUL bytes",
     [](const fs::path& p, Format f) {
       write(p, f == Format::Json ? std::string("{\"bindings\": [\0]}", 17)
                                  : std::string("title = \"a\0b\"\n", 14));
     },
     true},
    {"one huge line", [](const fs::path& p, Format) { write(p, std::string(4 << 20, 'x')); }, true},
    {"not UTF-8", [](const fs::path& p, Format) { write(p, "title = \"\xff\xfe\"\n"); }, false},
}};

// A reader: where it reads, in which format, and a run of it.
struct Reader {
  const char* name;
  Format format;
  fs::path (*file)(const fs::path& dir);
  void (*read)(const fs::path& dir);
};

const std::array<Reader, 5> kReaders = {{
    {"binds.json", Format::Json, [](const fs::path& d) { return d / "hypr/binds.json"; },
     [](const fs::path& d) { EXPECT_TRUE(content::load_keybinds(d / "hypr/binds.json").empty()); }},
    {"state file", Format::Toml, [](const fs::path& d) { return d / "marlguide/state.toml"; },
     [](const fs::path& d) {
       testing::ScopedEnv config("XDG_CONFIG_HOME", d.string());
       EXPECT_EQ(config::mode(config::load_state()), config::DisplayMode::Normal);
     }},
    {"guide metadata", Format::Toml,
     [](const fs::path& d) { return d / "system/apps/hostile/meta.toml"; },
     [](const fs::path& d) {
       EXPECT_TRUE(content::load_guides(d / "system", d / "user").empty());
     }},
    {"symptom tree", Format::Toml, [](const fs::path& d) { return d / "symptoms/no-sound.toml"; },
     [](const fs::path& d) {
       const std::array dirs{d / "symptoms"};
       EXPECT_TRUE(content::load_symptoms(dirs).empty());
     }},
    {"tour", Format::Toml, [](const fs::path& d) { return d / "tours/onboarding.toml"; },
     [](const fs::path& d) {
       EXPECT_TRUE(content::load_tour(d / "tours/onboarding.toml").empty());
     }},
}};

// What is at the path now, to compare before and after: the bytes of a file, or its kind.
std::string snapshot(const fs::path& p) {
  if (fs::is_fifo(p)) return "(named pipe)";
  if (fs::is_directory(p)) return "(folder)";
  return testing::read_file(p);
}

TEST(HostileFiles, EveryReaderGivesItsLineOrSilenceAndLeavesTheFileAlone) {
  for (const auto& reader : kReaders) {
    for (const auto& shape : kShapes) {
      SCOPED_TRACE(std::string(reader.name) + ", " + shape.name);
      TempDir dir;
      const fs::path file = reader.file(dir.path());
      shape.make(file, reader.format);
      const std::string before = snapshot(file);
      // A reader that waits on the pipe is ended by the alarm, failing the test run.
      ::alarm(60);
      const std::string err = testing::stderr_of([&] { reader.read(dir.path()); });
      ::alarm(0);
      if (shape.reported) {
        EXPECT_THAT(err, ::testing::StartsWith("marlguide: "));
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err.substr(0, 300);
        EXPECT_LT(err.size(), 600u) << "the message quotes the file";
      } else {
        EXPECT_EQ(err, "");
      }
      EXPECT_EQ(snapshot(file), before) << "the user's file changed";
    }
  }
}

TEST(HostileFiles, NestingIsRefusedNamingTheDepth) {
  TempDir dir;
  const auto binds = dir.write("binds.json", "{\"bindings\": " + std::string(1000, '['));
  EXPECT_EQ(testing::stderr_of([&] { content::load_keybinds(binds); }),
            "marlguide: binds.json failed to parse: nesting deeper than 64 levels at line 1, "
            "column 77\n");
  // The deepest document a reader takes: 64 levels, the object around all of them included.
  const auto nested = [](int arrays) {
    return "{\"bindings\": [], \"x\": " + std::string(arrays, '[') + std::string(arrays, ']') + "}";
  };
  EXPECT_TRUE(content::parse_keybinds(nested(63)).has_value());
  EXPECT_FALSE(content::parse_keybinds(nested(64)).has_value());

  // hyprctl's answers and pywal's colours are read without a word, and refuse the same.
  EXPECT_FALSE(services::parse_hyprctl_json(std::string(100000, '[')).has_value());
  EXPECT_FALSE(services::parse_hyprctl_json(std::string(100000, '{')).has_value());
  EXPECT_TRUE(services::parse_hyprctl_json("[[[]]]").has_value());
  EXPECT_FALSE(
      marl::theme::parse_wal_colors("{\"special\": " + std::string(100000, '[')).has_value());
}

TEST(HostileFiles, TheWallpaperColoursFromAPipeAreNotWaitedFor) {
  TempDir dir;
  testing::ScopedEnv cache("XDG_CACHE_HOME", dir.path().string());
  fs::create_directories(dir.path() / "wal");
  ASSERT_EQ(::mkfifo((dir.path() / "wal/colors.json").c_str(), 0600), 0);
  ::alarm(60);
  const auto colors = marl::theme::load_theme_colors();
  ::alarm(0);
  EXPECT_EQ(colors.color1, marl::theme::ThemeColors{}.color1) << "the defaults";
}

TEST(HostileFiles, TheDamagedStateTextSurvivesLaterWritesUntilANewerOneReplacesIt) {
  TempDir dir;
  testing::ScopedEnv config("XDG_CONFIG_HOME", dir.path().string());
  const fs::path state = dir.path() / "marlguide/state.toml";
  const fs::path backup = dir.path() / "marlguide/state.toml.bak";
  write(state, "[general\nmode = 'dad'\n");
  const std::string err = testing::stderr_of([] {
    auto s = config::load_state();
    config::set_mode(s, config::DisplayMode::Compact);
  });
  EXPECT_THAT(err, HasSubstr("backed up to " + backup.string()));
  EXPECT_EQ(testing::read_file(backup), "[general\nmode = 'dad'\n");

  // The program's own later writes, in this run and in later ones, leave it there.
  for (auto mode : {config::DisplayMode::Dad, config::DisplayMode::Normal}) {
    auto s = config::load_state();
    config::set_onboarding_step(s, 3);
    config::set_mode(s, mode);
  }
  EXPECT_EQ(testing::read_file(backup), "[general\nmode = 'dad'\n");
  EXPECT_EQ(config::mode(config::load_state()), config::DisplayMode::Normal);

  // A newer damaged text takes its place.
  write(state, "onboarding = {\n");
  testing::stderr_of([] { config::load_state(); });
  EXPECT_EQ(testing::read_file(backup), "onboarding = {\n");
}

}  // namespace
}  // namespace marlguide
