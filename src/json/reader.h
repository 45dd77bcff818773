// The one strict JSON text reader (RFC 8259). It keeps what records read from
// text need and a plain JSON value loses: member order, members given twice,
// and where each value stood, so messages can end in " at line L column C".
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vostrel::json {

// Nesting deeper than this many arrays/objects fails with "recursion limit exceeded".
inline constexpr int kNestingLimit = 128;
// A text holding more values than this (the root, every array element and
// every member value; a string of any length is one value) fails with "value
// count limit exceeded" at the first value over, before it is built: a value
// costs far more memory than its bytes in the text.
inline constexpr std::size_t kValueLimit = 1'000'000;

struct Member;

// One value of a parsed text.
struct Node {
  enum class Type : std::uint8_t {
    null,
    boolean,
    integer,
    unsigned_integer,
    floating,
    string,
    array,
    object
  };

  Type type = Type::null;
  bool boolean = false;
  std::int64_t integer = 0;            // negative integers
  std::uint64_t unsigned_integer = 0;  // integers >= 0
  double floating = 0;                 // numbers with a fraction or exponent, or beyond 64 bits
  std::string string;
  // False when the string's bytes are not UTF-8; taking such a string (as a
  // record field or in to_json) fails, skipping it does not.
  bool valid_utf8 = true;
  std::vector<Node> items;      // array elements
  std::vector<Member> members;  // object members in text order, repeats kept
  std::size_t begin = 0;        // byte offset of the value's first byte
  std::size_t end = 0;          // byte offset just after its last byte
};

struct Member {
  std::string key;
  std::size_t key_end = 0;  // byte offset just after the key's closing quote
  Node value;
};

struct Position {
  std::size_t line = 1;    // 1-based
  std::size_t column = 0;  // bytes since the line's start up to the offset
};

// A parsed text: the value tree plus what is needed to turn byte offsets into
// line and column.
class Document {
 public:
  // Parses `text` as exactly one JSON value, surrounded only by space, tab,
  // line feed or carriage return (a byte-order mark is refused), and holding
  // at most kValueLimit values. On failure, the message, e.g. "expected value
  // at line 1 column 1", "trailing characters at line 1 column 5", "EOF while
  // parsing a value at line 1 column 0".
  static std::expected<Document, std::string> parse(std::string_view text);

  const Node& root() const { return root_; }

  // Line and column of the byte offset, counted the way the messages count:
  // the column is the number of bytes between the line's start and `offset`.
  Position position(std::size_t offset) const;
  // "{message} at line L column C" for the byte offset.
  std::string at(std::string_view message, std::size_t offset) const;

  // The value of `node` (a node of this document) as a JSON value: members in
  // key order, the last of repeated members wins, integers kept exact. Fails
  // with "invalid unicode code point at line L column C" for a string whose
  // bytes are not UTF-8.
  std::expected<nlohmann::json, std::string> to_json(const Node& node) const;
  // As to_json(root()), moving the strings out of the document.
  std::expected<nlohmann::json, std::string> take_json() &&;

 private:
  Node root_;
  std::vector<std::size_t> newlines_;  // offsets of every line feed
};

// Parses a whole text into a JSON value (Document::parse, then to_json).
std::expected<nlohmann::json, std::string> parse(std::string_view text);

}  // namespace vostrel::json
