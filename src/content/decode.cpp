/*
 * Reads parsed TOML tables and JSON objects field by field, and turns each fault into one line of
 * text that ends with " at line L, column C". For TOML, parse_toml runs the toml++ reader and
 * rewords its errors, and TomlFields takes each fault's position from the source region of the
 * node or table involved. For JSON, read_json drives nlohmann's event parser with StrictReader.
 * The reader builds the value, refuses duplicate keys and deep nesting, and records where each
 * value starts, keyed by its JSON pointer. JsonFields then looks up those pointers to place its
 * errors. Both field readers keep pointers into the parsed table or document, so it must outlive
 * them.
 */
#include "content/decode.hpp"

#include <charconv>
#include <format>
#include <limits>
#include <set>
#include <sstream>

#include "util/message.hpp"

namespace marlguide::content {

std::string at(SourcePos pos) {
  if (pos.line == 0) return {};
  return std::format(" at line {}, column {}", pos.line, pos.column);
}

// ---- TOML ----------------------------------------------------------------------------------

namespace {

SourcePos pos_of(const toml::node& node) {
  const auto& begin = node.source().begin;
  return {begin.line, begin.column};
}

// Gives the article-and-noun wording used after "found" in type errors. Node types not listed fall
// to "nothing".
std::string_view kind_of(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table:
      return "a table";
    case toml::node_type::array:
      return "an array";
    case toml::node_type::string:
      return "a string";
    case toml::node_type::integer:
      return "an integer";
    case toml::node_type::floating_point:
      return "a float";
    case toml::node_type::boolean:
      return "a boolean";
    case toml::node_type::date:
      return "a date";
    case toml::node_type::time:
      return "a time";
    case toml::node_type::date_time:
      return "a date-time";
    default:
      return "nothing";
  }
}

}  // namespace

// Only toml::parse_error is caught. On success the parsed table is returned unchanged.
std::expected<toml::table, std::string> parse_toml(std::string_view text) {
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& e) {
    const SourcePos pos{e.source().begin.line, e.source().begin.column};
    // The reader quotes the offending input as it is, line breaks included.
    const std::string description = printable(e.description());
    // The reader words a key given twice as a redefinition of the quoted (dotted) key path.
    if (description.find("cannot redefine existing ") != std::string_view::npos) {
      // The first and last quotes bound the key path. Requiring close > open means at least two
      // quotes were found; otherwise the general wording below is used.
      const auto open = description.find('\'');
      const auto close = description.rfind('\'');
      if (open != std::string_view::npos && close > open) {
        std::string_view path = std::string_view(description).substr(open + 1, close - open - 1);
        // Only the last component of a dotted path is named. For example, a quoted path
        // 'server.port' becomes "duplicate field `port`" followed by the position.
        if (const auto dot = path.rfind('.'); dot != std::string_view::npos)
          path.remove_prefix(dot + 1);
        return std::unexpected(std::format("duplicate field `{}`{}", path, at(pos)));
      }
    }
    return std::unexpected(std::format("{}{}", description, at(pos)));
  }
}

// An absent key gives nullptr. Every optional reader below treats that as "absent" before it
// checks any type.
const toml::node* TomlFields::find(std::string_view key) const { return table_->get(key); }

const toml::node& TomlFields::require(std::string_view key) const {
  if (const auto* node = find(key)) return *node;
  // A missing key has no node of its own, so the position reported is where the enclosing table
  // starts.
  throw DecodeError{std::format("missing field `{}`{}", key, at(pos_of(*table_)))};
}

void TomlFields::wrong_type(std::string_view key, const toml::node& node,
                            std::string_view expected) const {
  throw DecodeError{std::format("invalid type for `{}`: expected {}, found {}{}", key, expected,
                                kind_of(node), at(pos_of(node)))};
}

// Uses the value's own position when the key exists and falls back to the table's position
// otherwise. This lets callers reject keys that have no value.
void TomlFields::invalid_value(std::string_view key, std::string_view message) const {
  const auto* node = find(key);
  // The message may quote the value as written, which can hold line breaks.
  throw DecodeError{std::format("invalid value for `{}`: {}{}", key, printable(message),
                                at(node ? pos_of(*node) : pos_of(*table_)))};
}

// Falling off the end after wrong_type is fine because wrong_type is [[noreturn]] and always
// throws.
std::string TomlFields::string(std::string_view key) const {
  const auto& node = require(key);
  if (const auto* s = node.as_string()) return s->get();
  wrong_type(key, node, "a string");
}

// Absence is checked first, so only a present key can fail. A present value that is not a string
// still throws from string().
std::optional<std::string> TomlFields::optional_string(std::string_view key) const {
  if (!find(key)) return std::nullopt;
  return string(key);
}

// An element of the wrong type is reported under the list's key, at the element's own position.
// For example, tags = ["a", 1] names `tags` and points at the 1.
std::vector<std::string> TomlFields::string_list(std::string_view key) const {
  const auto* node = find(key);
  if (!node) return {};
  const auto* array = node->as_array();
  if (!array) wrong_type(key, *node, "an array of strings");
  std::vector<std::string> out;
  out.reserve(array->size());
  for (const auto& item : *array) {
    const auto* s = item.as_string();
    if (!s) wrong_type(key, item, "a string");
    out.push_back(s->get());
  }
  return out;
}

std::optional<std::vector<std::string>> TomlFields::optional_string_list(
    std::string_view key) const {
  if (!find(key)) return std::nullopt;
  return string_list(key);
}

// TOML integers are read as 64-bit signed values, so the range is checked by hand. For example, -1
// or 4294967296 gives "invalid value for `key`" rather than wrapping around.
std::optional<std::uint32_t> TomlFields::optional_u32(std::string_view key) const {
  const auto* node = find(key);
  if (!node) return std::nullopt;
  const auto* integer = node->as_integer();
  if (!integer) wrong_type(key, *node, "an unsigned 32-bit integer");
  const std::int64_t v = integer->get();
  if (v < 0 || v > std::numeric_limits<std::uint32_t>::max())
    invalid_value(key, std::format("expected an integer from 0 to 4294967295, found {}", v));
  return static_cast<std::uint32_t>(v);
}

// Only negative values need refusing: a signed 64-bit value of 0 or more always fits in uint64_t.
std::optional<std::uint64_t> TomlFields::optional_u64(std::string_view key) const {
  const auto* node = find(key);
  if (!node) return std::nullopt;
  const auto* integer = node->as_integer();
  if (!integer) wrong_type(key, *node, "a non-negative integer");
  const std::int64_t v = integer->get();
  if (v < 0) invalid_value(key, std::format("expected a non-negative integer, found {}", v));
  return static_cast<std::uint64_t>(v);
}

std::optional<bool> TomlFields::optional_bool(std::string_view key) const {
  const auto* node = find(key);
  if (!node) return std::nullopt;
  if (const auto* b = node->as_boolean()) return b->get();
  wrong_type(key, *node, "a boolean");
}

std::optional<TomlFields> TomlFields::optional_table(std::string_view key) const {
  const auto* node = find(key);
  if (!node) return std::nullopt;
  // The result points into the same parsed table, so it is only valid while that table lives.
  if (const auto* t = node->as_table()) return TomlFields(*t);
  wrong_type(key, *node, "a table");
}

std::vector<TomlFields> TomlFields::table_list(std::string_view key) const {
  const auto* node = find(key);
  if (!node) return {};
  const auto* array = node->as_array();
  if (!array) wrong_type(key, *node, "an array of tables");
  std::vector<TomlFields> out;
  out.reserve(array->size());
  for (const auto& item : *array) {
    const auto* t = item.as_table();
    if (!t) wrong_type(key, item, "a table");
    out.emplace_back(*t);
  }
  return out;
}

// Each value is checked through a reader over the inner table, so a non-table entry is named by
// its own key. For example, translations.de = "x" reads "invalid type for `de`: expected a table,
// found a string".
std::vector<std::pair<std::string, TomlFields>> TomlFields::table_map(std::string_view key) const {
  const auto* node = find(key);
  if (!node) return {};
  const auto* table = node->as_table();
  if (!table) wrong_type(key, *node, "a table");
  std::vector<std::pair<std::string, TomlFields>> out;
  out.reserve(table->size());
  const TomlFields inner(*table);
  for (const auto& [name, value] : *table) {
    const auto* t = value.as_table();
    if (!t) inner.wrong_type(name.str(), value, "a table");
    out.emplace_back(std::string(name.str()), TomlFields(*t));
  }
  return out;
}

// ---- JSON ----------------------------------------------------------------------------------

namespace {

using nlohmann::json;

// Escapes a key as an RFC 6901 pointer token, one character at a time, so no "~" produced here is
// escaped again. For example, "a/b~" becomes "a~1b~0".
std::string escape_pointer_token(std::string_view token) {
  std::string out;
  for (char c : token) {
    if (c == '~')
      out += "~0";
    else if (c == '/')
      out += "~1";
    else
      out += c;
  }
  return out;
}

// nlohmann's own wording begins "[json.exception.parse_error.101] parse error at line L,
// column C: "; the position goes to the end, where every message of this layer has it.
std::string reword_parse_error(std::string_view what) {
  constexpr std::string_view kLine = "at line ";
  constexpr std::string_view kColumn = ", column ";
  const auto line_at = what.find(kLine);
  if (line_at == std::string_view::npos) return std::string(what);
  const char* p = what.data() + line_at + kLine.size();
  const char* end = what.data() + what.size();
  std::uint32_t line = 0, column = 0;
  auto r = std::from_chars(p, end, line);
  if (r.ec != std::errc{} || !std::string_view(r.ptr, end).starts_with(kColumn))
    return std::string(what);
  r = std::from_chars(r.ptr + kColumn.size(), end, column);
  if (r.ec != std::errc{} || !std::string_view(r.ptr, end).starts_with(": "))
    return std::string(what);
  // The +2 skips the ": " that was checked just above.
  return std::format("{}{}", std::string_view(r.ptr + 2, end), at({line, column}));
}

// Builds the document from the reader's events, refusing a key given twice in one object and
// noting where each value starts. The reader pulls the text one character at a time from the
// stream, so the stream's offset tells how far it has read at every event.
class StrictReader final : public nlohmann::json_sax<json> {
 public:
  // `text` must hold the same characters the stream reads, because stream offsets are used as
  // indexes into `text`. Both are held by reference and must outlive the reader.
  StrictReader(std::string_view text, std::istream& in) : text_(text), in_(in) {}

  // Every scalar event goes through put. Returning true lets the parse go on, while any handler
  // returning false stops it and makes sax_parse fail.
  bool null() override { return put(nullptr); }
  bool boolean(bool v) override { return put(v); }
  bool number_integer(number_integer_t v) override { return put(v); }
  bool number_unsigned(number_unsigned_t v) override { return put(v); }
  bool number_float(number_float_t v, const string_t&) override { return put(v); }
  bool string(string_t& v) override { return put(std::move(v)); }
  bool binary(binary_t& v) override { return put(json::binary(std::move(v))); }

  // Depth is checked before the container is placed. The new frame takes the pointer place() just
  // computed, so its children's pointers extend it.
  bool start_object(std::size_t) override {
    if (too_deep()) return false;
    json* object = place(json::object());
    frames_.push_back(Frame{object, last_pointer_, {}, {}, 0});
    return true;
  }

  // The position is taken before the duplicate check, so the error points at the repeated key
  // itself. Key sets are per frame, so the same key in sibling objects is allowed.
  bool key(string_t& k) override {
    const SourcePos pos = token_start();
    Frame& frame = frames_.back();
    if (!frame.keys.insert(k).second) {
      error_ = std::format("duplicate field `{}`{}", k, at(pos));
      return false;
    }
    frame.key = k;
    return true;
  }

  bool end_object() override { return close(); }

  bool start_array(std::size_t) override {
    if (too_deep()) return false;
    json* array = place(json::array());
    frames_.push_back(Frame{array, last_pointer_, {}, {}, 0});
    return true;
  }

  bool end_array() override { return close(); }

  // Syntax errors from the parser arrive here. Only the reworded text is kept, and returning false
  // ends the parse.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error_ = reword_parse_error(e.what());
    return false;
  }

  // read_json moves the root and the positions out once the parse has succeeded.
  json& root() { return root_; }
  std::map<std::string, SourcePos>& positions() { return positions_; }
  const std::string& error() const { return error_; }

 private:
  // `value` points at the container inside root_. It stays valid because the parent receives no
  // new element until this frame is popped. `key` is the last key read in an object, and `index`
  // is the next array index used in pointers.
  struct Frame {
    json* value;
    std::string pointer;
    std::set<std::string> keys;
    std::string key;
    std::size_t index;
  };

  std::size_t consumed() const {
    // Asks the stream buffer how far it has read. A failed seek (-1) counts as offset 0.
    const auto off = in_.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
    return off < 0 ? 0 : static_cast<std::size_t>(off);
  }

  // The start of the token just read: the first character after the previous event that is
  // not a separator. The reader may have read one character past a number, but never past
  // the start of the next token.
  SourcePos token_start() {
    // Scans forward from the end of the previous event, skipping whitespace, colons and commas.
    // For example, in {"a": 1}, starting at offset 4 just past the key, the colon and space are
    // skipped and the value lands at column 7. previous_ then moves to the current read offset.
    std::size_t i = std::min(previous_, text_.size());
    while (i < text_.size() &&
           std::string_view(" \t\r\n:,").find(text_[i]) != std::string_view::npos)
      ++i;
    previous_ = consumed();
    return position_of(i);
  }

  // Offsets only grow while the text is read, so the line count carries on from the last
  // position asked for: the whole read stays linear in the text.
  SourcePos position_of(std::size_t offset) {
    offset = std::min(offset, text_.size());
    if (offset < scanned_) scanned_ = 0, line_ = 1, line_start_ = 0;
    for (; scanned_ < offset; ++scanned_) {
      if (text_[scanned_] != '\n') continue;
      ++line_;
      line_start_ = scanned_ + 1;
    }
    return {static_cast<std::uint32_t>(line_),
            static_cast<std::uint32_t>(offset - line_start_ + 1)};
  }

  // A document nested deeper than any file of ours needs is refused before it can cost more.
  bool too_deep() {
    // frames_.size() is the number of open containers. A container opened at depth n sees n-1
    // frames, so depth 64 is allowed and depth 65 is refused.
    if (frames_.size() < kMaxJsonDepth) return false;
    error_ = std::format("nesting deeper than {} levels{}", kMaxJsonDepth, at(token_start()));
    return true;
  }

  // Stores the value as the root, under the current key of an open object, or at the end of an
  // open array. It records the value's pointer and start position and returns the stored value's
  // address so containers can become frames.
  json* place(json value) {
    const SourcePos pos = token_start();
    json* slot = nullptr;
    if (frames_.empty()) {
      root_ = std::move(value);
      slot = &root_;
      last_pointer_.clear();
    } else if (Frame& frame = frames_.back(); frame.value->is_object()) {
      slot = &((*frame.value)[frame.key] = std::move(value));
      // For example, key "b" inside the object at "/a" gives "/a/b". The array branch below gives
      // "/a/0", "/a/1" and so on, through the frame's running index.
      last_pointer_ = frame.pointer + "/" + escape_pointer_token(frame.key);
    } else {
      frame.value->push_back(std::move(value));
      slot = &frame.value->back();
      last_pointer_ = frame.pointer + "/" + std::to_string(frame.index++);
    }
    // Duplicate keys are refused before their values arrive, so each pointer is written once.
    positions_[last_pointer_] = pos;
    return slot;
  }

  bool put(json value) {
    place(std::move(value));
    return true;
  }

  bool close() {
    frames_.pop_back();
    // Moving past the closing bracket keeps the next token search from starting inside the
    // finished container.
    previous_ = consumed();
    return true;
  }

  std::string_view text_;
  std::istream& in_;
  json root_;
  std::vector<Frame> frames_;
  std::map<std::string, SourcePos> positions_;
  std::string last_pointer_;
  std::size_t previous_ = 0;
  // Cache for position_of: how far the text has been scanned, the current line number, and the
  // offset where that line starts.
  std::size_t scanned_ = 0, line_ = 1, line_start_ = 0;
  std::string error_;
};

// Binary and other value kinds fall to the default wording.
std::string_view kind_of(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::object:
      return "an object";
    case json::value_t::array:
      return "an array";
    case json::value_t::string:
      return "a string";
    case json::value_t::boolean:
      return "a boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "an integer";
    case json::value_t::number_float:
      return "a float";
    default:
      return "an unusable value";
  }
}

}  // namespace

std::expected<JsonDocument, std::string> read_json(std::string_view text) {
  // The stream reads a copy of `text` while the reader indexes the caller's `text`. Their offsets
  // match because the contents are the same.
  std::istringstream in{std::string(text)};
  StrictReader reader(text, in);
  // Strict mode makes the parse fail on anything but whitespace after the top-level value. A
  // failure that set no message of its own is reported as "unreadable JSON".
  if (!json::sax_parse(in, &reader, json::input_format_t::json, /*strict=*/true)) {
    return std::unexpected(reader.error().empty() ? std::string("unreadable JSON")
                                                  : reader.error());
  }
  return JsonDocument{std::move(reader.root()), std::move(reader.positions())};
}

// Keeps only pointers, so `object` and `doc` must outlive these fields and any readers made from
// them.
JsonFields::JsonFields(const json& object, std::string pointer, const JsonDocument& doc)
    : object_(&object), pointer_(std::move(pointer)), doc_(&doc) {}

const json* JsonFields::find(std::string_view key) const {
  const auto it = object_->find(key);
  return it == object_->end() ? nullptr : &*it;
}

std::string JsonFields::child_pointer(std::string_view key) const {
  return pointer_ + "/" + escape_pointer_token(key);
}

// The pointer keys into the recorded positions. A pointer with no recorded entry yields a message
// without a position.
void JsonFields::wrong_type(std::string_view key, const std::string& pointer, const json& value,
                            std::string_view expected) const {
  const auto it = doc_->positions.find(pointer);
  throw DecodeError{std::format("invalid type for `{}`: expected {}, found {}{}", key, expected,
                                kind_of(value),
                                at(it == doc_->positions.end() ? SourcePos{} : it->second))};
}

// A missing key is placed at the enclosing object's start. A JSON null is present, so it fails as
// a wrong type ("found null").
std::string JsonFields::string(std::string_view key) const {
  const json* value = find(key);
  if (!value) {
    const auto it = doc_->positions.find(pointer_);
    throw DecodeError{std::format("missing field `{}`{}", key,
                                  at(it == doc_->positions.end() ? SourcePos{} : it->second))};
  }
  if (!value->is_string()) wrong_type(key, child_pointer(key), *value, "a string");
  return value->get<std::string>();
}

std::optional<std::string> JsonFields::optional_string(std::string_view key) const {
  const json* value = find(key);
  if (!value || value->is_null()) return std::nullopt;
  return string(key);
}

// Only absence selects `fallback`. A null value goes on to string() and fails there as a wrong
// type.
std::string JsonFields::string_or(std::string_view key, std::string fallback) const {
  if (!find(key)) return fallback;
  return string(key);
}

std::optional<std::vector<std::string>> JsonFields::optional_string_list(
    std::string_view key) const {
  const json* value = find(key);
  if (!value || value->is_null()) return std::nullopt;
  const std::string pointer = child_pointer(key);
  if (!value->is_array()) wrong_type(key, pointer, *value, "an array of strings");
  std::vector<std::string> out;
  out.reserve(value->size());
  for (std::size_t i = 0; i < value->size(); ++i) {
    const json& item = (*value)[i];
    if (!item.is_string()) wrong_type(key, pointer + "/" + std::to_string(i), item, "a string");
    out.push_back(item.get<std::string>());
  }
  return out;
}

// Each element gets its own pointer ("/key/0", "/key/1", ...), so errors inside nested objects can
// still find their positions.
std::vector<JsonFields> JsonFields::object_list(std::string_view key) const {
  const json* value = find(key);
  if (!value || value->is_null()) return {};
  const std::string pointer = child_pointer(key);
  if (!value->is_array()) wrong_type(key, pointer, *value, "an array of objects");
  std::vector<JsonFields> out;
  out.reserve(value->size());
  for (std::size_t i = 0; i < value->size(); ++i) {
    const json& item = (*value)[i];
    std::string item_pointer = pointer + "/" + std::to_string(i);
    if (!item.is_object()) wrong_type(key, item_pointer, item, "an object");
    out.emplace_back(item, std::move(item_pointer), *doc_);
  }
  return out;
}

}  // namespace marlguide::content
