/*
 * Turns JSON text into a document, reporting failure as nullopt and a message instead of an
 * exception. Both public entry points forward to ParseAs, which differs only in the document type
 * and drives the library's event parser into a DomBuilder. The builder grows the document in
 * place, keeping pointers to the containers still open, so the depth limit is tested before each
 * new level exists. When asked, ParseAs first rewrites numbers too large for a double in its own
 * copy of the text and parses that copy. On success `error` is left as the caller passed it.
 */
#include "base/json_reader.h"

#include <cmath>
#include <cstdlib>
#include <exception>
#include <vector>

namespace qv {
namespace {

// Builds the document from the parser's events like the library's own builder, but refuses
// to open a level past the limit: returning false stops the parser on the spot.
template <class json>
class DomBuilder {
 public:
  explicit DomBuilder(int maxDepth) : maxDepth_(maxDepth) {}

  bool null() { return Put(nullptr); }
  bool boolean(bool v) { return Put(v); }
  bool number_integer(typename json::number_integer_t v) { return Put(v); }
  bool number_unsigned(typename json::number_unsigned_t v) { return Put(v); }
  bool number_float(typename json::number_float_t v, const typename json::string_t&) {
    return Put(v);
  }
  bool string(typename json::string_t& v) { return Put(std::move(v)); }
  // The event interface requires this handler, though JSON text has no binary values.
  bool binary(typename json::binary_t& v) { return Put(json::binary(std::move(v))); }

  bool start_object(std::size_t) { return Open(json::object()); }
  bool key(typename json::string_t& k) {
    // A repeated key finds the existing member, so the later value wins: {"a":1,"a":2} ends with a
    // = 2. The pointer is used by the very next value, before another key can move the members.
    slot_ = &(*stack_.back())[std::move(k)];
    return true;
  }
  bool end_object() {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) { return Open(json::array()); }
  bool end_array() {
    stack_.pop_back();
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& e) {
    error = e.what();
    // Drop the library's "[json.exception.parse_error.101] " prefix.
    if (size_t close = error.find("] ");
        error.rfind("[json.exception", 0) == 0 && close != std::string::npos)
      error = error.substr(close + 2);
    return false;
  }

  json root;
  std::string error;
  // A refused level stops the parser without a parse_error call, leaving `error` empty, so this
  // flag is what tells ParseAs the cause.
  bool tooDeep = false;

 private:
  // Stores a value where the next one belongs and returns its address there: the root when nothing
  // is open, the end of an open array, or the member the last key selected.
  json* Place(json&& v) {
    if (stack_.empty()) {
      root = std::move(v);
      return &root;
    }
    json* top = stack_.back();
    if (top->is_array()) {
      // Growing the array may move its elements. No pointer in stack_ goes stale, because any
      // container inside this array has been closed and popped by the time a sibling arrives.
      top->push_back(std::move(v));
      return &top->back();
    }
    *slot_ = std::move(v);
    return slot_;
  }

  bool Put(json&& v) {
    Place(std::move(v));
    return true;
  }

  bool Open(json&& container) {
    // The stack size is the number of levels already open. With a limit of 2, "[[1]]" passes at
    // sizes 0 and 1, while a third "[" arrives at size 2 and is refused. Scalars are not counted.
    if (int(stack_.size()) >= maxDepth_) {
      tooDeep = true;
      return false;
    }
    stack_.push_back(Place(std::move(container)));
    return true;
  }

  int maxDepth_;
  // Open containers, outermost first. They point into `root`, so the builder must not be moved or
  // copied while parsing.
  std::vector<json*> stack_;
  json* slot_ = nullptr;
};

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool IsJsonNumber(std::string_view t) {
  size_t i = 0;
  auto digits = [&] {
    size_t start = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    return i > start;
  };
  if (i < t.size() && t[i] == '-') ++i;
  // A leading zero must stand alone: in "01" only the 0 is taken, and the leftover 1 fails the
  // final length test.
  if (i < t.size() && t[i] == '0')
    ++i;
  else if (!digits())
    return false;
  if (i < t.size() && t[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == t.size();
}

// Overwrites every number a double cannot hold with `null` padded by spaces, so offsets in
// later error messages still match the original text. Strings and comments are skipped.
size_t NullOutOfRangeNumbers(std::string& text, bool comments) {
  size_t count = 0;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    char c = text[i];
    if (c == '"') {
      // Steps over the character after a backslash, so an escaped quote does not end the string.
      // In an unterminated string i may pass n, which simply ends the outer loop.
      for (++i; i < n && text[i] != '"'; ++i)
        if (text[i] == '\\') ++i;
      ++i;
    } else if (comments && c == '/' && i + 1 < n && text[i + 1] == '/') {
      while (i < n && text[i] != '\n') ++i;
    } else if (comments && c == '/' && i + 1 < n && text[i + 1] == '*') {
      // An unclosed comment swallows the rest of the text, which stays unchanged for the parser to
      // reject.
      size_t end = text.find("*/", i + 2);
      i = end == std::string::npos ? n : end + 2;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      size_t start = i;
      // Takes a generous run of number characters; IsJsonNumber then decides, so "1-2" stays as
      // written for the parser to report.
      while (i < n && (text[i] == '-' || text[i] == '+' || text[i] == '.' || text[i] == 'e' ||
                       text[i] == 'E' || (text[i] >= '0' && text[i] <= '9')))
        ++i;
      std::string token = text.substr(start, i - start);
      // The shortest overflowing number ("2e308") is longer than "null".
      if (token.size() >= 4 && IsJsonNumber(token) &&
          std::isinf(std::strtod(token.c_str(), nullptr))) {
        // The length stays the same, which also keeps n and i valid: "1e400" becomes "null" and
        // one space.
        text.replace(start, token.size(), "null" + std::string(token.size() - 4, ' '));
        ++count;
      }
    } else {
      ++i;
    }
  }
  return count;
}

template <class json>
std::optional<json> ParseAs(std::string_view text, const JsonReader::Options& options,
                            std::string& error) {
  try {
    // Must outlive the parse, since `text` becomes a view of it below.
    std::string rewritten;
    if (options.outOfRangeAsNull) {
      rewritten.assign(text);
      size_t count = NullOutOfRangeNumbers(rewritten, options.comments);
      // Written before parsing, so the count is set even if the document is then rejected; without
      // outOfRangeAsNull it is not touched.
      if (options.outOfRangeCount) *options.outOfRangeCount = count;
      text = rewritten;
    }
    DomBuilder<json> builder(options.maxDepth);
    bool ok =
        json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                        /*strict=*/true, options.comments);
    if (ok) return std::move(builder.root);
    if (builder.tooDeep)
      error = "nested deeper than " + std::to_string(options.maxDepth) + " levels";
    else
      error = builder.error.empty() ? "not valid JSON" : builder.error;
    return std::nullopt;
  } catch (const std::exception& e) {
    // Only memory exhaustion can get here; the document is as unusable as a malformed one.
    error = std::string("cannot be read: ") + e.what();
    return std::nullopt;
  }
}

}  // namespace

std::optional<nlohmann::json> JsonReader::Parse(std::string_view text, const Options& options,
                                                std::string& error) {
  return ParseAs<nlohmann::json>(text, options, error);
}

std::optional<nlohmann::ordered_json> JsonReader::ParseOrdered(std::string_view text,
                                                               const Options& options,
                                                               std::string& error) {
  return ParseAs<nlohmann::ordered_json>(text, options, error);
}

}  // namespace qv
