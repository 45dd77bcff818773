// The value tree a YAML document is read into: null, booleans, integers
// (unsigned and negative), floats, text, sequences, mappings that keep their
// file order, and tagged values.
#pragma once

#include <cstdint>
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
  bool boolean = false;            // Bool
  std::uint64_t unsigned_int = 0;  // Unsigned: integers >= 0
  std::int64_t signed_int = 0;     // Signed: negative integers
  double floating = 0;             // Float
  std::string text;                // String; Tagged: the tag ("!x", "!!str")
  std::vector<Value> items;        // Sequence; Tagged: exactly one, the inner value
  yaml::Mapping mapping;           // Mapping

  bool is_null() const { return kind == Kind::Null; }
  bool is_string() const { return kind == Kind::String; }

  static Value string(std::string text);
  friend bool operator==(const Value&, const Value&);
};

struct Entry {
  Value key;
  Value value;
};

}  // namespace vostrel::parser::yaml
