#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace marlguide::app {

// The parsed command line. Parsing never fails: unknown or malformed arguments are ignored.
struct Options {
  std::uint32_t width = 1920;
  std::uint32_t height = 1080;
  std::optional<std::string> output;
  std::optional<std::string> screenshot;
  bool onboard = false;
  std::optional<std::string> suggest;
  bool autostart = false;
  std::optional<std::string> tour_event;
  // The Ask page's search, shown in the window (--ask) or printed (--search).
  std::optional<std::string> ask;
  std::optional<std::string> search;

  bool operator==(const Options&) const = default;
};

struct ScreenshotRequest {
  std::string view;
  std::string output;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool operator==(const ScreenshotRequest&) const = default;
};

// Reads the arguments (the first is the program name and is skipped) as raw bytes.
Options parse_options(std::span<const std::string_view> args);

// "--help", "--version" and "--search" are answered before the application registers: no
// window, and no word to an instance already running. The first of them counts; a value of
// another option ("--tour-event --help") is not one of them.
enum class EarlyAnswer { None, Help, Version, Search };
EarlyAnswer early_answer(std::span<const std::string_view> args);

// What "--help" prints: a usage line, then every option on a line of its own.
std::string help_text();
// What "--version" prints: "marlguide X.Y.Z" and a line break.
std::string version_text();

// True when one argument is exactly "--screenshot": such a run works in its own process.
bool wants_own_process(std::span<const std::string_view> args);

// The screenshot request the options ask for, without side effects.
enum class ScreenshotCheck { None, Ready, MissingOutput };
ScreenshotCheck check_screenshot(const Options& options);

// The screenshot request, if any. A screenshot without an output path is a usage error: the
// message is printed and the process ends with status 1.
std::optional<ScreenshotRequest> screenshot_request(const Options& options);

}  // namespace marlguide::app
