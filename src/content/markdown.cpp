/*
 * Parses the guide text dialect into Block values and turns span text into Pango markup.
 * parse_blocks walks the text a line at a time in two modes: inside a code block it collects raw
 * lines until a bare closing fence; outside, each trimmed non-empty line becomes one block through
 * parse_line, whose bullets and paragraphs get their spans from parse_spans. span_markup escapes
 * the text with GLib before toggle_markers inserts tags, so the inserted tags are not escaped
 * themselves.
 */
#include "content/markdown.hpp"

#include <glib.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "content/text.hpp"

namespace marlguide::content {
namespace {

constexpr std::string_view kRunOpen = "[Run]";
constexpr std::string_view kRunClose = "[/Run]";
constexpr std::string_view kChipOpen = "[Show Keybind]";
constexpr std::string_view kChipClose = "[/Show Keybind]";

Block parse_line(std::string_view line) {
  // Lines arrive trimmed, so a marker must be at the very start; "#x" without a space, or "### x",
  // becomes a paragraph.
  if (line.size() >= 3 && line.starts_with("## "))
    return Heading{std::string(trim_white_space(line.substr(3))), 2};
  if (line.starts_with("# ")) return Heading{std::string(trim_white_space(line.substr(2))), 1};
  if (line.starts_with("- ")) return Bullet{parse_spans(line.substr(2))};
  return Paragraph{parse_spans(line)};
}

std::string_view trim_end(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line;
}

// The language of a line that opens a code block: three backticks, then nothing or a name of
// letters, digits, "+", "-", "_" or ".". Trailing white space is allowed; nothing before.
std::optional<std::string_view> code_fence(std::string_view line) {
  line = trim_end(line);
  if (!line.starts_with("```")) return std::nullopt;
  const std::string_view language = line.substr(3);
  // "```lua" gives "lua" and "```" gives an empty name; "``` lua" fails the check because of the
  // space and stays ordinary text.
  const bool name = std::ranges::all_of(language, [](char c) {
    return g_ascii_isalnum(c) || c == '+' || c == '-' || c == '_' || c == '.';
  });
  if (!name) return std::nullopt;
  return language;
}

RunButton run_button(std::string_view inner) {
  // Without a bar the trimmed text is both command and label. Only the first bar splits, so "ls |
  // wc|Count" gives command "ls" and label "wc|Count".
  const auto bar = inner.find('|');
  if (bar == std::string_view::npos) {
    std::string both(trim_white_space(inner));
    return RunButton{both, both};
  }
  return RunButton{std::string(trim_white_space(inner.substr(0, bar))),
                   std::string(trim_white_space(inner.substr(bar + 1)))};
}

}  // namespace

std::vector<Block> parse_blocks(std::string_view text) {
  std::vector<Block> blocks;
  std::optional<CodeBlock> code;  // the code block being read
  bool code_has_lines = false;    // whether it has a line yet (the first may be empty)
  const auto close_code = [&] {
    // A block holding only blank lines is dropped here, whether closed by a fence or by the end of
    // the text.
    if (!trim_white_space(code->text).empty()) blocks.push_back(std::move(*code));
    code.reset();
  };
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // "\r" is removed only from lines followed by a newline, so CRLF text reads like LF text.
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (code) {
      // Inside a block only a bare fence closes it; "```lua" there is kept as a code line.
      if (trim_end(line) == "```") {
        close_code();
      } else {
        // The flag, not an empty text, decides the newline: lines "" and "x" give "\nx", keeping
        // the empty first line.
        if (code_has_lines) code->text.push_back('\n');
        code->text.append(line);
        code_has_lines = true;
      }
      continue;
    }
    if (const auto language = code_fence(line)) {
      code = CodeBlock{std::string(*language), {}};
      code_has_lines = false;
      continue;
    }
    // Trimming comes after the fence test, so an indented fence is ordinary text.
    line = trim_white_space(line);
    if (!line.empty()) blocks.push_back(parse_line(line));
  }
  if (code) close_code();
  return blocks;
}

std::vector<Span> parse_spans(std::string_view line) {
  std::vector<Span> spans;
  std::string_view rest = line;
  while (true) {
    const auto run = rest.find(kRunOpen);
    const auto chip = rest.find(kChipOpen);
    if (run == std::string_view::npos && chip == std::string_view::npos) {
      if (!rest.empty()) spans.push_back(Text{std::string(rest)});
      return spans;
    }
    // When only one directive is found, the other's npos is the largest value, so this comparison
    // still picks the found one; both being npos returned above.
    const bool is_run = run < chip;
    const auto open_at = is_run ? run : chip;
    const auto open = is_run ? kRunOpen : kChipOpen;
    const auto close = is_run ? kRunClose : kChipClose;
    const std::string_view after = rest.substr(open_at + open.size());
    // The closing tag is searched only after the opening one, and the first one found ends the
    // directive.
    const auto close_at = after.find(close);
    // Without its closing tag the directive is plain text, shown in one piece with the text
    // before it.
    if (close_at == std::string_view::npos) {
      spans.push_back(Text{std::string(rest)});
      return spans;
    }
    if (open_at > 0) spans.push_back(Text{std::string(rest.substr(0, open_at))});
    const std::string_view inner = after.substr(0, close_at);
    if (is_run)
      spans.push_back(run_button(inner));
    else
      spans.push_back(KeyChip{std::string(trim_white_space(inner))});
    // Scanning resumes after the closing tag, so one line may hold several directives.
    rest = after.substr(close_at + close.size());
  }
}

std::string toggle_markers(std::string_view text, std::string_view marker, std::string_view open,
                           std::string_view close) {
  std::string out;
  out.reserve(text.size());
  bool opened = false;
  // An empty marker would match everywhere, so it leaves the text unchanged. "a **b** c" with
  // "**", "<b>" and "</b>" gives "a <b>b</b> c".
  while (!marker.empty()) {
    const auto at = text.find(marker);
    if (at == std::string_view::npos) break;
    out.append(text.substr(0, at));
    out.append(opened ? close : open);
    opened = !opened;
    text.remove_prefix(at + marker.size());
  }
  out.append(text);
  return out;
}

std::string span_markup(std::string_view text) {
  // The unique_ptr hands GLib's allocation back to g_free. Escaping first turns a "<" of the text
  // into "&lt;" while leaving "*" and backticks for the marker passes.
  std::unique_ptr<gchar, decltype(&g_free)> escaped(
      g_markup_escape_text(text.data(), static_cast<gssize>(text.size())), &g_free);
  const std::string bold = toggle_markers(escaped.get(), "**", "<b>", "</b>");
  return toggle_markers(bold, "`", "<tt>", "</tt>");
}

}  // namespace marlguide::content
