// `meson install` into a staging folder, then the installed program against the installed
// content, and a program of the desktop family built against the installed theme library.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "harness.hpp"
#include "marlguide_locale.hpp"
#include "test_files.hpp"

namespace marlguide::testing {
namespace {

using ::testing::HasSubstr;

// The application id that names the installed desktop, metainfo and icon files, and the app_id
// that swaymsg matches when it closes the window.
constexpr std::string_view kAppId = "com.marlworks.marlguide";

// Returns the variable's value, or `fallback` when it is unset; a variable that is set but empty
// gives the empty string, not the fallback.
std::string env_or(const char* name, std::string fallback) {
  const char* v = std::getenv(name);
  return v ? v : fallback;
}

// Runs a command to its end; its output and status.
struct Ran {
  // Optional, so a run that gives no exit code never equals 0 in the ASSERT_EQ checks below.
  std::optional<int> status;
  std::string out, err;
};

// Starts the command, waits up to `timeout` (two minutes by default) and only then collects both
// streams, so `out` and `err` hold everything written before the exit or the wait's end.
Ran run_command(std::vector<std::string> argv, const fs::path& log_dir,
                const std::map<std::string, std::string>& env = {},
                std::chrono::milliseconds timeout = 120000ms) {
  Process p(std::move(argv), env, log_dir);
  Ran r;
  r.status = p.wait_exit(timeout);
  r.out = p.stdout_text();
  r.err = p.stderr_text();
  return r;
}

// The one path under `root` whose end is `suffix`, or empty.
fs::path find_installed(const fs::path& root, const fs::path& suffix) {
  // Matches on the string of the path relative to `root`, so "bin/marlguide" matches wherever the
  // prefix puts bin; with several matches the first in iteration order wins.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const auto rel = entry.path().lexically_relative(root).generic_string();
    if (rel.ends_with(suffix.generic_string())) return entry.path();
  }
  return {};
}

class InstalledTree : public AppTest {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp overwrites the six X's in place and returns null on failure, so `tmpl` names the new
    // folder only after the assert passes.
    char tmpl[] = "/tmp/marlguide-install.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    stage_ = tmpl;
    // --no-rebuild installs what the build tree already holds, and --destdir puts every installed
    // path under `stage_` instead of the real prefix; the log goes to a sibling "<stage>-log"
    // folder so its files are never counted as installed content.
    const Ran installed = run_command({"meson", "install", "-C", build_root().string(),
                                       "--no-rebuild", "--quiet", "--destdir", stage_.string()},
                                      stage_.parent_path() / (stage_.filename().string() + "-log"));
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    // Missing files leave these paths empty; the tests report that themselves rather than failing
    // the whole suite here.
    binary_ = find_installed(stage_, "bin/marlguide");
    library_ = find_installed(stage_, "libmarl-theme.so.0");
  }
  static void TearDownTestSuite() {
    // Removes the staging folder and its sibling log folder, both created in SetUpTestSuite.
    fs::remove_all(stage_);
    fs::remove_all(stage_.parent_path() / (stage_.filename().string() + "-log"));
  }

  // Where the program reads its built-in content, inside the staging folder.
  static fs::path content() { return stage_ / "usr/share/marlguide/content"; }

  // Starts the installed program on the compositor, with the installed library.
  Process& start_installed(const fs::path& content_root, std::vector<std::string> args = {}) {
    // Both entries overwrite whatever an earlier call set, and the whole env_ map goes to each
    // Process; LD_LIBRARY_PATH names the staged library's folder so the loader looks there for
    // libmarl-theme first.
    env_["MARLGUIDE_CONTENT_DIR"] = content_root.string();
    env_["LD_LIBRARY_PATH"] = library_.parent_path().string();
    // The installed binary becomes argv[0], ahead of the caller's arguments.
    args.insert(args.begin(), binary_.string());
    processes_.push_back(std::make_unique<Process>(
        std::move(args), env_,
        home() / "logs" / ("installed-" + std::to_string(processes_.size()))));
    return *processes_.back();
  }

  // The started processes are released before the base fixture's own teardown runs.
  void TearDown() override {
    processes_.clear();
    AppTest::TearDown();
  }

  // Static so the single install done in SetUpTestSuite serves every test in the suite.
  static inline fs::path stage_, binary_, library_;
  std::vector<std::unique_ptr<Process>> processes_;
};

TEST_F(InstalledTree, HoldsTheProgramItsContentAndTheDesktopFiles) {
  ASSERT_FALSE(binary_.empty()) << "bin/marlguide is installed";
  ASSERT_FALSE(library_.empty()) << "libmarl-theme.so.0 is installed";

  // Every file of the shipped content, byte for byte, and nothing else.
  std::size_t files = 0;
  // Each regular source file must exist at the same relative path under the installed content and
  // match it byte for byte.
  for (const auto& entry : fs::recursive_directory_iterator(source_root() / "content")) {
    if (!entry.is_regular_file()) continue;
    const auto rel = entry.path().lexically_relative(source_root() / "content");
    ASSERT_TRUE(fs::is_regular_file(content() / rel)) << rel;
    EXPECT_EQ(read_file(content() / rel), read_file(entry.path())) << rel;
    ++files;
  }
  // Counts the installed regular files; equal to the source count, with every source file found
  // above, no extra file can be installed.
  std::size_t installed = 0;
  for (const auto& entry : fs::recursive_directory_iterator(content()))
    installed += entry.is_regular_file();
  EXPECT_EQ(installed, files);

  const std::string id(kAppId);
  // Each pair is an installed path suffix and the source file, relative to the source root, that
  // it must equal.
  const std::pair<std::string, std::string> data[] = {
      {"share/applications/" + id + ".desktop", "data/" + id + ".desktop"},
      {"share/metainfo/" + id + ".metainfo.xml", "data/" + id + ".metainfo.xml"},
      {"share/icons/hicolor/scalable/apps/" + id + ".svg", "data/" + id + ".svg"},
      {"include/marl-theme/theme.hpp", "marl-theme/include/marl-theme/theme.hpp"},
      {"include/marl-theme/stylesheet.hpp", "marl-theme/include/marl-theme/stylesheet.hpp"},
  };
  for (const auto& [where, source] : data) {
    const fs::path path = find_installed(stage_, where);
    ASSERT_FALSE(path.empty()) << where;
    EXPECT_EQ(read_file(path), read_file(source_root() / source)) << where;
  }
  const fs::path pc = find_installed(stage_, "pkgconfig/marl-theme.pc");
  ASSERT_FALSE(pc.empty());
  // Checked only as a substring of the installed .pc file.
  EXPECT_THAT(read_file(pc), HasSubstr("gtkmm-4.0"));
}

TEST_F(InstalledTree, ProgramLoadsTheInstalledContentWithoutAMessage) {
  ASSERT_FALSE(binary_.empty());
  Process& app = start_installed(content());
  // The window must appear within ten seconds; the program's stderr is printed on failure.
  ASSERT_TRUE(wait_for_windows(1, 10000ms)) << app.stderr_text();
  EXPECT_EQ(app_windows().at(0).title, "MOS Help");
  // The theme library the program runs with is the installed one, not the build tree's.
  const std::string maps = read_file("/proc/" + std::to_string(app.pid()) + "/maps");
  const auto lib = maps.find("libmarl-theme.so");
  ASSERT_NE(lib, std::string::npos);
  // rfind(' ', lib) finds the space just before that path; the characters after it, as many as
  // stage_ has, must equal stage_. For a line ending "
  // /tmp/marlguide-install.ab12CD/usr/lib/libmarl-theme.so.0", the substring is
  // "/tmp/marlguide-install.ab12CD", which is stage_.
  EXPECT_EQ(maps.substr(maps.rfind(' ', lib) + 1, stage_.string().size()), stage_.string());

  // The window is closed through the compositor by app_id, and the program must then exit with 0
  // and print nothing to stderr.
  ASSERT_TRUE(swaymsg({"[app_id=" + std::string(kAppId) + "]", "kill"}));
  EXPECT_EQ(app.wait_exit(10000ms), 0);
  EXPECT_EQ(app.stderr_text(), "");

  // The guides are read when Learn is first shown: over the installed tree without a word,
  // over a copy with one broken guide with a message, so the content read was the installed
  // tree.
  Process& learn = start_installed(
      content(), {"--screenshot", "learn", "--output", (home() / "learn.png").string()});
  EXPECT_EQ(learn.wait_exit(20000ms), 0) << learn.stderr_text();
  EXPECT_EQ(learn.stderr_text(), "");
  const fs::path copy = home() / "content-copy";
  // The copy leaves the installed tree untouched; only one guide's meta.toml is overwritten.
  fs::copy(content(), copy, fs::copy_options::recursive);
  // A key with nothing after "=" is not valid TOML, so reading this guide fails while the others
  // still load.
  write_file(copy / "getting-started/welcome/meta.toml", "title = \n");
  Process& broken = start_installed(
      copy, {"--screenshot", "learn", "--output", (home() / "broken.png").string()});
  EXPECT_EQ(broken.wait_exit(20000ms), 0) << broken.stderr_text();
  EXPECT_THAT(broken.stderr_text(), HasSubstr("failed to parse"));
}

TEST_F(InstalledTree, GermanCatalogueIsInstalledUnderTheProgramsLocaleDir) {
  ASSERT_FALSE(binary_.empty());
  // The locale dir the program was built to read, inside the staging folder.
  const fs::path locale = stage_ / fs::path(LOCALEDIR).relative_path();
  ASSERT_TRUE(fs::is_regular_file(locale / "de/LC_MESSAGES/marlguide.mo")) << locale;
  // LANGUAGE is gettext's priority list for message lookup and outranks LANG once the locale is
  // not "C"; LC_ALL is emptied so it does not override LANG.
  env_["LANG"] = "en_US.UTF-8";
  env_["LC_ALL"] = "";
  env_["LANGUAGE"] = "de";
  env_["MARLGUIDE_LOCALE_DIR"] = locale.string();
  Process& help = start_installed(content(), {"--help"});
  ASSERT_EQ(help.wait_exit(10000ms), 0) << help.stderr_text();
  // Only the German catalogue holds this usage line, so it shows the staged .mo file was read.
  EXPECT_TRUE(help.stdout_text().starts_with("Aufruf: marlguide [OPTION …]\n"))
      << help.stdout_text();
}

TEST_F(InstalledTree, ThemeLibraryBuildsAFamilyProgramThroughPkgConfig) {
  const fs::path pc = find_installed(stage_, "pkgconfig/marl-theme.pc");
  ASSERT_FALSE(pc.empty());
  // Moved to the staging folder, as a packager's tree would be.
  std::string text = read_file(pc);
  const auto prefix = text.find("prefix=");
  // The file must start with its "prefix=" line, because the replace below rewrites text from
  // offset 7 up to the first newline.
  ASSERT_EQ(prefix, 0u) << text;
  const auto line_end = text.find('\n');
  // 7 is the length of "prefix="; for "prefix=/usr\n" this gives "/usr".
  const std::string installed_prefix = text.substr(7, line_end - 7);
  // substr(1) drops the leading slash, because joining an absolute path with fs::path's `/` would
  // discard stage_. "/usr" becomes "<stage>/usr".
  text.replace(7, line_end - 7, (stage_ / installed_prefix.substr(1)).string());
  // Written under home()/pc, the folder that PKG_CONFIG_PATH names for the compile below.
  write_file(home() / "pc/marl-theme.pc", text);

  write_file(home() / "consumer.cpp", R"(#include <marl-theme/palette.hpp>
#include <marl-theme/stylesheet.hpp>
#include <marl-theme/theme.hpp>

#include <cstdio>

int main() {
  marl::theme::ThemeColors colors;
  colors.color1 = "#123456";
  std::fputs(marl::theme::generate_stylesheet(colors).c_str(), stdout);
  // The GTK side links too.
  return &marl::theme::apply_theme != nullptr ? 0 : 1;
}
)");
  // The compiler and extra flags can be chosen through MARLGUIDE_CXX and MARLGUIDE_CXXFLAGS,
  // defaulting to c++ with no extra flags.
  const std::string compile = env_or("MARLGUIDE_CXX", "c++") + " -std=c++23 " +
                              env_or("MARLGUIDE_CXXFLAGS", "") +
                              " consumer.cpp -o consumer $(pkg-config --cflags --libs marl-theme)";
  const Ran built =
      run_command({"sh", "-c", "cd \"$0\" && " + compile, home().string()}, home() / "logs/cc",
                  {{"PKG_CONFIG_PATH", (home() / "pc").string()}});
  ASSERT_EQ(built.status, 0) << compile << "\n" << built.err;

  // The consumer runs with the staged library folder on LD_LIBRARY_PATH, as the installed program
  // does.
  const Ran ran = run_command({(home() / "consumer").string()}, home() / "logs/consumer",
                              {{"LD_LIBRARY_PATH", library_.parent_path().string()}});
  EXPECT_EQ(ran.status, 0) << ran.err;
  // The generated stylesheet must contain a GTK colour definition and the colour set in
  // consumer.cpp.
  EXPECT_THAT(ran.out, HasSubstr("@define-color"));
  EXPECT_THAT(ran.out, HasSubstr("#123456"));
}

}  // namespace
}  // namespace marlguide::testing
