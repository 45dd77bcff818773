// The YAML reading layer: libyaml's event parser under our own scalar typing,
// producing an order-keeping value tree. Front matter is only ever read
// through here; it is never written through libyaml.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vostrel::parser::yaml {

struct Entry;
struct Value;

// A mapping in file order.
struct Mapping {
  std::vector<Entry> entries;

  // Removes the entry whose key is the YAML string `key` (exact, case-
  // sensitive; keys of other kinds never match) and returns its value.
  std::optional<Value> take(std::string_view key);
  // The value of the entry whose key is the YAML string `key`, or null.
  const Value* find(std::string_view key) const;
};

struct Value {
  enum class Kind { Null, Bool, Unsigned, Signed, Float, String, Sequence, Mapping, Tagged };

  Kind kind = Kind::Null;
  bool boolean = false;             // Bool
  std::uint64_t unsigned_int = 0;   // Unsigned: integers >= 0
  std::int64_t signed_int = 0;      // Signed: negative integers
  double floating = 0;              // Float
  std::string text;                 // String; Tagged: the tag ("!x", "!!str")
  std::vector<Value> items;         // Sequence; Tagged: exactly one, the inner value
  yaml::Mapping mapping;            // Mapping

  bool is_null() const { return kind == Kind::Null; }
  bool is_string() const { return kind == Kind::String; }

  static Value string(std::string text);
  friend bool operator==(const Value&, const Value&);
};

struct Entry {
  Value key;
  Value value;
};

inline constexpr std::size_t kMaxDepth = 128;
// Nodes that anchors and aliases may copy in one document (an alias counts
// as its whole expansion).
inline constexpr std::size_t kAliasBudget = 100000;

// Parses `text` as at most one YAML document whose root is a mapping (no
// document, or only comments, gives an empty mapping). Errors are messages
// for a PARSE detail: syntax errors with " at line L column C" (lines
// counted from `first_line`), a non-mapping root, a key given twice in one
// mapping, a second document, nesting deeper than kMaxDepth (aliases
// counted as expanded), or anchors and aliases copying beyond kAliasBudget
// nodes.
std::expected<Mapping, std::string> load_mapping(std::string_view text, std::size_t first_line = 1);

// Types a plain (unquoted, untagged) scalar: null, booleans, integers (the
// 64-bit ranges; decimal with a leading zero stays text), floats (.inf,
// .nan and finite decimal forms), else text.
Value type_plain_scalar(std::string_view text);

// True when `text` is a number in the decimal floating-point grammar (an
// optional sign, digits with an optional point and exponent, or inf,
// infinity, nan in any case) or a form the typing above reads as a number
// (signed 0x/0o/0b forms, .inf, .nan). The writer quotes such texts.
bool is_number_form(std::string_view text);

// The diagnostic form used in reader messages: Null, Bool(true), Number(5),
// String("a\"b"), Sequence [..], Mapping {k: v, ..},
// TaggedValue { tag: !x, value: .. }.
std::string diagnostic(const Value& value);

// A number's text: integers in decimal, floats in their shortest round-trip
// form with a fraction or exponent (1.5, 1000.0), .inf, -.inf, .nan.
std::string number_text(const Value& value);

// The value as YAML text written by libyaml (block style), trailing white
// space removed; the empty text if emitting fails.
std::string to_yaml_text(const Value& value);

}  // namespace vostrel::parser::yaml
