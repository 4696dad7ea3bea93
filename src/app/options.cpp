/*
 * Turns the command line into Options and answers the questions that need no application.
 * early_answer is checked first, and only when it finds nothing is the GTK application registered;
 * parse_options then fills Options for the window. Parsing keeps going past anything it does not
 * know, and option values must be valid UTF-8. screenshot_request checks the screenshot options
 * and ends the process on a usage error.
 */
#include "app/options.hpp"

#include <glib.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <format>

#include "marlguide_version.hpp"
#include "util/i18n.hpp"

namespace marlguide::app {
namespace {

bool is_utf8(std::string_view s) { return g_utf8_validate(s.data(), std::ssize(s), nullptr); }

// An unsigned 32-bit decimal: an optional '+', then one or more digits, no overflow.
std::optional<std::uint32_t> parse_u32(std::string_view s) {
  // Bytes that are not UTF-8 are refused before any digit is read.
  if (!is_utf8(s)) return std::nullopt;
  if (s.starts_with('+')) s.remove_prefix(1);
  // One leading '+' is allowed: "+7" gives 7, while "", "+", "++7" and "-7" give nothing.
  if (s.empty() || s.front() == '+' || s.front() == '-') return std::nullopt;
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, 10);
  // A partial number such as "12px" or an overflow such as "4294967296" is refused, and the field
  // keeps its earlier value (1920 or 1080 by default).
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace

Options parse_options(std::span<const std::string_view> args) {
  Options o;
  const std::size_t n = args.size();
  // Index 0 is the program name.
  for (std::size_t i = 1; i < n; ++i) {
    const std::string_view arg = args[i];
    const bool has_next = i + 1 < n;

    if (arg == "--width" || arg == "--height") {
      // A trailing "--width" with nothing after it is dropped.
      if (!has_next) continue;
      auto& field = arg == "--width" ? o.width : o.height;
      // The value is consumed even when it does not parse, so "--width abc --onboard" still sees
      // "--onboard".
      if (auto v = parse_u32(args[++i])) field = *v;
      continue;
    }

    std::optional<std::string>* text_field = nullptr;
    if (arg == "--output")
      text_field = &o.output;
    else if (arg == "--screenshot")
      text_field = &o.screenshot;
    else if (arg == "--suggest")
      text_field = &o.suggest;
    else if (arg == "--tour-event")
      text_field = &o.tour_event;
    else if (arg == "--ask")
      text_field = &o.ask;
    else if (arg == "--search")
      text_field = &o.search;
    if (text_field) {
      // Each repetition starts from nothing, so the last one wins: "--ask a --ask" with no value,
      // or with a non-UTF-8 value, leaves ask unset.
      text_field->reset();
      if (has_next) {
        // The next argument is taken whatever it looks like: "--ask --onboard" asks for the text
        // "--onboard".
        const std::string_view value = args[++i];
        if (is_utf8(value)) *text_field = std::string(value);
      }
      continue;
    }

    // Any other argument is skipped without complaint.
    if (arg == "--onboard")
      o.onboard = true;
    else if (arg == "--autostart")
      o.autostart = true;
  }
  return o;
}

EarlyAnswer early_answer(std::span<const std::string_view> args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // The first of these wins: "--version --help" prints the version.
    if (arg == "--help") return EarlyAnswer::Help;
    if (arg == "--version") return EarlyAnswer::Version;
    if (arg == "--search") return EarlyAnswer::Search;
    // These take the next argument as their value, whatever it says.
    if (arg == "--width" || arg == "--height" || arg == "--output" || arg == "--screenshot" ||
        arg == "--suggest" || arg == "--tour-event" || arg == "--ask")
      ++i;
  }
  return EarlyAnswer::None;
}

std::string help_text() {
  struct Line {
    std::string_view option;
    const char* description;
  };
  // The options and their values are typed as they are; only the descriptions are translated.
  static constexpr Line kLines[] = {
      {"--onboard", N_("start the welcome tour from its first step")},
      {"--autostart", N_("start the welcome tour at login, until it has been completed")},
      // TRANSLATORS: "monitor-setup" is the name to give after --suggest: keep it as it is.
      {"--suggest NAME", N_("show a suggestion on the Home page (monitor-setup)")},
      {"--tour-event NAME", N_("tell the running tour that the user did a step")},
      // TRANSLATORS: QUERY is what the user searches for.
      {"--ask QUERY", N_("open the search with QUERY and its answers")},
      {"--search QUERY", N_("print the search's answers to QUERY as JSON Lines and exit")},
      // TRANSLATORS: the names in brackets are the views to give after --screenshot: keep them.
      {"--screenshot VIEW", N_("save a picture of one view and exit (home, learn, ask, "
                               "troubleshoot-wizard)")},
      {"--output FILE", N_("the PNG file --screenshot writes")},
      {"--width N", N_("the picture's width in pixels (default 1920)")},
      {"--height N", N_("the picture's height in pixels (default 1080)")},
      {"--help", N_("print this help and exit")},
      {"--version", N_("print the version and exit")},
  };
  // TRANSLATORS: the first line of --help; "marlguide" is the command and stays as it is.
  std::string text = std::string(_("Usage: marlguide [OPTION...]")) + "\n" +
                     _("The help centre of the MOS desktop: guides, key bindings, quick fixes and "
                       "the welcome tour.") +
                     "\n\n";
  // N_ only marks the descriptions; gettext translates them here, and the option column is padded
  // to 20 characters.
  for (const auto& line : kLines)
    text += std::format("  {:<20} {}\n", line.option, gettext(line.description));
  return text;
}

std::string version_text() { return "marlguide " MARLGUIDE_VERSION "\n"; }

bool wants_own_process(std::span<const std::string_view> args) {
  // Every argument counts, including option values, so "--ask --screenshot" also asks for its own
  // process.
  for (std::string_view a : args)
    if (a == "--screenshot") return true;
  return false;
}

ScreenshotCheck check_screenshot(const Options& options) {
  if (!options.screenshot) return ScreenshotCheck::None;
  if (!options.output) return ScreenshotCheck::MissingOutput;
  return ScreenshotCheck::Ready;
}

std::optional<ScreenshotRequest> screenshot_request(const Options& options) {
  switch (check_screenshot(options)) {
    case ScreenshotCheck::None:
      return std::nullopt;
    case ScreenshotCheck::MissingOutput:
      std::fputs("marlguide: --screenshot requires --output\n", stderr);
      std::fflush(stderr);
      // The process ends here, so control never falls out of this case.
      std::exit(1);
    case ScreenshotCheck::Ready:
      break;
  }
  return ScreenshotRequest{*options.screenshot, *options.output, options.width, options.height};
}

}  // namespace marlguide::app
