/*
 * Parses JSON text into a Node tree by recursive descent and converts that tree to nlohmann::json
 * on request. Document::parse first records the offset of every line feed and then runs a Parser
 * over the text. The Parser keeps a byte offset i_, a remaining-depth counter and a
 * remaining-value counter. It stops at the first error and stores that error as a message whose
 * line and column come from Document::at. convert walks the finished tree, copying or moving
 * strings, and fails there on strings that are not UTF-8.
 */
#include "json/reader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

#include "json/messages.h"
#include "unicode/unicode.h"

namespace vostrel::json {
namespace {

// Each message is completed with " at line L column C" by Document::at.
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kExpectedColon = "expected `:`";
constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
constexpr std::string_view kExpectedIdent = "expected ident";
constexpr std::string_view kExpectedValue = "expected value";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kNumberOutOfRange = "number out of range";
constexpr std::string_view kInvalidUnicode = "invalid unicode code point";
constexpr std::string_view kControlCharacter =
    "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view kKeyMustBeString = "key must be a string";
constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr std::string_view kTrailingComma = "trailing comma";
constexpr std::string_view kTrailingCharacters = "trailing characters";
constexpr std::string_view kUnexpectedEndOfHexEscape = "unexpected end of hex escape";
constexpr std::string_view kRecursionLimit = "recursion limit exceeded";
constexpr std::string_view kValueCountLimit = "value count limit exceeded";

// Only the four JSON whitespace bytes count here; a byte-order mark or any other Unicode space
// falls through to "expected value" or "trailing characters".
bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Recursive-descent parser. Errors are reported at one of two offsets, as the
// messages have always counted them: "consumed" errors at the current offset
// (the column of the last byte read), "peek" errors one further (the column of
// the byte looked at).
class Parser {
 public:
  // Both the text and the document are held by reference. The document's line feeds must have been
  // gathered from this same text, because errors are positioned through it.
  Parser(std::string_view text, const Document& doc) : s_(text), doc_(doc) {}

  bool parse_root(Node& root) {
    if (!parse_value(root)) return false;
    skip_space();
    if (i_ != s_.size()) return peek_fail(kTrailingCharacters);
    return true;
  }

  // Moves the message out; call it once, after parse_root has returned false.
  std::string take_error() { return std::move(error_); }

 private:
  bool fail(std::string_view message) {
    error_ = doc_.at(message, i_);
    return false;
  }
  bool peek_fail(std::string_view message) {
    error_ = doc_.at(message, std::min(i_ + 1, s_.size()));
    return false;
  }

  void skip_space() {
    while (i_ < s_.size() && is_space(s_[i_])) ++i_;
  }
  bool at_end() const { return i_ >= s_.size(); }

  bool parse_value(Node& n) {
    skip_space();
    if (at_end()) return peek_fail(kEofValue);
    // The post-decrement counts this value before it is built, so the value after kValueLimit ones
    // fails. The counter then wraps, but the parse has already stopped.
    if (values_left_-- == 0) return peek_fail(kValueCountLimit);
    // begin is taken after whitespace, so it is the value's first byte; for a negative number that
    // is the '-', which parse_number relies on to reread the whole token.
    n.begin = i_;
    switch (s_[i_]) {
      case 'n':
        ++i_;
        if (!parse_ident("ull")) return false;
        n.type = Node::Type::null;
        break;
      case 't':
        ++i_;
        if (!parse_ident("rue")) return false;
        n.type = Node::Type::boolean;
        n.boolean = true;
        break;
      case 'f':
        ++i_;
        if (!parse_ident("alse")) return false;
        n.type = Node::Type::boolean;
        n.boolean = false;
        break;
      case '-':
        ++i_;
        if (!parse_number(false, n)) return false;
        break;
      case '"':
        ++i_;
        n.type = Node::Type::string;
        if (!parse_string(n.string, n.valid_utf8)) return false;
        break;
      case '[':
        // The depth check comes before the bracket is consumed, so its peek error points at the
        // bracket. depth_left_ is given back only on success, because any failure ends the parse.
        if (!enter()) return false;
        ++i_;
        if (!parse_array(n)) return false;
        ++depth_left_;
        break;
      case '{':
        if (!enter()) return false;
        ++i_;
        if (!parse_object(n)) return false;
        ++depth_left_;
        break;
      default:
        // A leading '+' or '.' is not a digit and so fails as "expected value".
        if (is_digit(s_[i_])) {
          if (!parse_number(true, n)) return false;
          break;
        }
        return peek_fail(kExpectedValue);
    }
    n.end = i_;
    return true;
  }

  bool enter() {
    // Starting from kNestingLimit, opening the 128th nested array or object brings the counter to
    // 0 and fails, so at most 127 levels can be open.
    if (--depth_left_ == 0) return peek_fail(kRecursionLimit);
    return true;
  }

  bool parse_ident(std::string_view rest) {
    for (char expected : rest) {
      // Consumed-style errors: the column is that of the byte just read.
      if (at_end()) return fail(kEofValue);
      if (s_[i_++] != expected) return fail(kExpectedIdent);
    }
    return true;
  }

  bool parse_array(Node& n) {
    n.type = Node::Type::array;
    bool first = true;
    for (;;) {
      skip_space();
      if (at_end()) return peek_fail(kEofList);
      if (s_[i_] == ']') {
        ++i_;
        return true;
      }
      if (!first) {
        // The test for ']' comes before the comma test, so "[]" and "[1]" close; every later
        // element must be preceded by a comma.
        if (s_[i_] != ',') return peek_fail(kExpectedListCommaOrEnd);
        ++i_;
        skip_space();
        if (at_end()) return peek_fail(kEofValue);
        if (s_[i_] == ']') return peek_fail(kTrailingComma);
      }
      first = false;
      n.items.emplace_back();
      if (!parse_value(n.items.back())) return false;
    }
  }

  bool parse_object(Node& n) {
    n.type = Node::Type::object;
    bool first = true;
    for (;;) {
      skip_space();
      if (at_end()) return peek_fail(kEofObject);
      if (s_[i_] == '}') {
        ++i_;
        return true;
      }
      if (!first) {
        if (s_[i_] != ',') return peek_fail(kExpectedObjectCommaOrEnd);
        ++i_;
        skip_space();
        if (at_end()) return peek_fail(kEofValue);
        if (s_[i_] == '}') return peek_fail(kTrailingComma);
      }
      // "{1:2}" fails here with "key must be a string".
      if (s_[i_] != '"') return peek_fail(kKeyMustBeString);
      first = false;
      ++i_;
      // Members are appended in text order and repeated keys are kept; convert keeps the last one.
      Member& m = n.members.emplace_back();
      bool valid = true;
      if (!parse_string(m.key, valid)) return false;
      // Unlike a value string, a key that is not UTF-8 fails at once, at the offset just past its
      // closing quote.
      if (!valid) return fail(kInvalidUnicode);
      m.key_end = i_;
      skip_space();
      if (at_end()) return peek_fail(kEofObject);
      if (s_[i_] != ':') return peek_fail(kExpectedColon);
      ++i_;
      if (!parse_value(m.value)) return false;
    }
  }

  // After the opening quote; leaves the offset after the closing quote.
  bool parse_string(std::string& out, bool& valid_utf8) {
    for (;;) {
      const std::size_t run = i_;
      while (i_ < s_.size()) {
        const auto c = static_cast<unsigned char>(s_[i_]);
        // Ordinary bytes, including multibyte UTF-8, are copied as one run; only a quote, a
        // backslash or a raw byte below 0x20 ends the run.
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++i_;
      }
      out.append(s_.substr(run, i_ - run));
      if (at_end()) return fail(kEofString);
      const char c = s_[i_];
      if (c == '"') {
        ++i_;
        // Validity is recorded rather than enforced, so a value string that is never taken may
        // hold any bytes without failing the parse.
        valid_utf8 = unicode::is_valid_utf8(out);
        return true;
      }
      if (c == '\\') {
        ++i_;
        if (!parse_escape(out)) return false;
        continue;
      }
      ++i_;
      // The offset moves past the control byte first, so the reported column is the control byte's
      // own.
      return fail(kControlCharacter);
    }
  }

  bool parse_escape(std::string& out) {
    if (at_end()) return fail(kEofString);
    switch (s_[i_++]) {
      case '"':
        out += '"';
        return true;
      case '\\':
        out += '\\';
        return true;
      case '/':
        out += '/';
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u':
        return parse_unicode_escape(out);
      default:
        return fail(kInvalidEscape);
    }
  }

  std::optional<unsigned> hex4() {
    // With fewer than four bytes left, the offset jumps to the end so the EOF error points there.
    if (s_.size() - i_ < 4) {
      i_ = s_.size();
      fail(kEofString);
      return std::nullopt;
    }
    unsigned n = 0;
    bool ok = true;
    // All four bytes are read even after a bad one, so the offset always moves by four before
    // "invalid escape" is reported.
    for (int k = 0; k < 4; ++k) {
      const int v = hex_value(s_[i_ + k]);
      if (v < 0) ok = false;
      n = n * 16 + static_cast<unsigned>(v < 0 ? 0 : v);
    }
    i_ += 4;
    if (!ok) {
      fail(kInvalidEscape);
      return std::nullopt;
    }
    return n;
  }

  bool parse_unicode_escape(std::string& out) {
    const auto first = hex4();
    if (!first) return false;
    const unsigned n = *first;
    // A trailing surrogate with no leading one before it is refused.
    if (n >= 0xDC00 && n <= 0xDFFF) return fail(kLoneSurrogate);
    if (n < 0xD800 || n > 0xDBFF) {
      unicode::append_utf8(out, static_cast<char32_t>(n));
      return true;
    }
    if (at_end()) return fail(kEofString);
    if (s_[i_++] != '\\') return fail(kUnexpectedEndOfHexEscape);
    if (at_end()) return fail(kEofString);
    if (s_[i_++] != 'u') return fail(kUnexpectedEndOfHexEscape);
    const auto second = hex4();
    if (!second) return false;
    if (*second < 0xDC00 || *second > 0xDFFF) return fail(kLoneSurrogate);
    const char32_t scalar = 0x10000 + (((n - 0xD800) << 10) | (*second - 0xDC00));
    unicode::append_utf8(out, scalar);
    return true;
  }

  // Called after an optional '-' was consumed; `n.begin` marks the sign.
  bool parse_number(bool positive, Node& n) {
    if (at_end()) return fail(kEofValue);
    const char first = s_[i_++];
    std::uint64_t significand = 0;
    bool is_float = false;
    if (first == '0') {
      // A leading zero may be followed only by a fraction or an exponent: "01" fails with "invalid
      // number".
      if (!at_end() && is_digit(s_[i_])) return peek_fail(kInvalidNumber);
    } else if (first >= '1' && first <= '9') {
      significand = static_cast<std::uint64_t>(first - '0');
      while (!at_end() && is_digit(s_[i_])) {
        const auto digit = static_cast<std::uint64_t>(s_[i_] - '0');
        // Tests whether significand * 10 + digit would pass 2^64 - 1 before computing it.
        // 18446744073709551615 still fits, while 18446744073709551616 overflows on its last digit
        // and is reread as a double.
        if (significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
          is_float = true;  // too long for 64 bits: read as a floating-point number
          while (!at_end() && is_digit(s_[i_])) ++i_;
          break;
        }
        significand = significand * 10 + digit;
        ++i_;
      }
    } else {
      return fail(kInvalidNumber);
    }
    if (!at_end() && s_[i_] == '.') {
      is_float = true;
      ++i_;
      // A '.' needs at least one digit after it: "1." fails with EOF and "1.e5" with "invalid
      // number".
      if (at_end()) return peek_fail(kEofValue);
      if (!is_digit(s_[i_])) return peek_fail(kInvalidNumber);
      while (!at_end() && is_digit(s_[i_])) ++i_;
    }
    if (!at_end() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      is_float = true;
      ++i_;
      // The exponent's errors are consumed-style, so they point at the byte just read rather than
      // the next one.
      if (!at_end() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (at_end()) return fail(kEofValue);
      if (!is_digit(s_[i_++])) return fail(kInvalidNumber);
      while (!at_end() && is_digit(s_[i_])) ++i_;
    }
    // Non-negative integers up to 2^64 - 1 become unsigned.
    if (!is_float) {
      if (positive) {
        n.type = Node::Type::unsigned_integer;
        n.unsigned_integer = significand;
        return true;
      }
      // -0 and integers below the 64-bit range read as floating-point numbers.
      if (significand != 0 && significand <= (std::uint64_t{1} << 63)) {
        n.type = Node::Type::integer;
        n.integer = significand == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min()
                                                            : -static_cast<std::int64_t>(significand);
        return true;
      }
    }
    n.type = Node::Type::floating;
    // The token starts at n.begin, so it includes the '-'.
    const std::string_view token = s_.substr(n.begin, i_ - n.begin);
    double value = 0;
    const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    // from_chars reports a range error for both overflow and underflow; strtod returns infinity
    // only on overflow, so "1e400" fails and "1e-400" reads as a tiny or zero value.
    if (ec == std::errc::result_out_of_range) {
      // Tell overflow from underflow: only overflow is an error.
      const std::string copy(token);
      errno = 0;
      value = std::strtod(copy.c_str(), nullptr);
      if (std::isinf(value)) return fail(kNumberOutOfRange);
    } else if (ec != std::errc() || ptr != token.data() + token.size()) {
      return fail(kInvalidNumber);
    }
    n.floating = value;
    return true;
  }

  std::string_view s_;
  const Document& doc_;
  std::size_t i_ = 0;
  int depth_left_ = kNestingLimit;
  std::size_t values_left_ = kValueLimit;
  std::string error_;
};

// Move == true moves the strings out of the tree instead of copying them.
template <bool Move>
std::expected<nlohmann::json, std::string> convert(std::conditional_t<Move, Node&, const Node&> n,
                                                   const Document& doc) {
  switch (n.type) {
    case Node::Type::null:
      return nlohmann::json(nullptr);
    case Node::Type::boolean:
      return nlohmann::json(n.boolean);
    case Node::Type::integer:
      return nlohmann::json(n.integer);
    case Node::Type::unsigned_integer:
      return nlohmann::json(n.unsigned_integer);
    case Node::Type::floating:
      return nlohmann::json(n.floating);
    case Node::Type::string:
      // A string that is not UTF-8 fails here, at n.end, the offset just past its closing quote.
      if (!n.valid_utf8) return std::unexpected(doc.at(kInvalidUnicode, n.end));
      if constexpr (Move) {
        return nlohmann::json(std::move(n.string));
      } else {
        return nlohmann::json(n.string);
      }
    case Node::Type::array: {
      nlohmann::json out = nlohmann::json::array();
      for (auto& item : n.items) {
        auto value = convert<Move>(item, doc);
        // The first failure in document order is returned and stops the conversion.
        if (!value) return value;
        out.push_back(std::move(*value));
      }
      return out;
    }
    case Node::Type::object: {
      nlohmann::json out = nlohmann::json::object();
      for (auto& member : n.members) {
        auto value = convert<Move>(member.value, doc);
        if (!value) return value;
        // Assigning by key means a repeated key keeps its last value; nlohmann's default object
        // then holds members in key order.
        out[member.key] = std::move(*value);
      }
      return out;
    }
  }
  // Reached only for a type value outside the enum.
  return nlohmann::json(nullptr);
}

}  // namespace

std::expected<Document, std::string> Document::parse(std::string_view text) {
  Document doc;
  // memchr finds each line feed in turn and the search resumes one byte past it, so the offsets
  // come out ascending, as the binary search in position needs.
  for (const char *p = text.data(), *end = text.data() + text.size();
       (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr;
       ++p) {
    doc.newlines_.push_back(static_cast<std::size_t>(p - text.data()));
  }
  // The parser receives doc before its root is filled; during parsing only newlines_ is used,
  // through at and position.
  Parser parser(text, doc);
  if (!parser.parse_root(doc.root_)) return std::unexpected(parser.take_error());
  return doc;
}

Position Document::position(std::size_t offset) const {
  const auto it = std::lower_bound(newlines_.begin(), newlines_.end(), offset);
  const auto before = static_cast<std::size_t>(it - newlines_.begin());
  const std::size_t line_start = before == 0 ? 0 : newlines_[before - 1] + 1;
  return Position{before + 1, offset - line_start};
}

std::string Document::at(std::string_view message, std::size_t offset) const {
  const Position p = position(offset);
  return at_position(message, p.line, p.column);
}

std::expected<nlohmann::json, std::string> Document::to_json(const Node& node) const {
  return convert<false>(node, *this);
}

// Callable only on an rvalue, because strings are moved out of the tree.
std::expected<nlohmann::json, std::string> Document::take_json() && { return convert<true>(root_, *this); }

std::expected<nlohmann::json, std::string> parse(std::string_view text) {
  auto doc = Document::parse(text);
  // A parse error is passed through unchanged; otherwise the document is consumed by take_json.
  if (!doc) return std::unexpected(std::move(doc.error()));
  return std::move(*doc).take_json();
}

}  // namespace vostrel::json
