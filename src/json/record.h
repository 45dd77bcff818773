// The one record description. Every record decoded from JSON or published as
// a JSON Schema is described once (name, description, fields in declared order
// with key, kind, required/optional/default and description); decoding from a
// JSON value or from text and the schema documents (json/schema.h) all follow
// that one description, so messages and schemas never drift apart.
//
// A record that stands for a C++ struct is declared with json::BoundRecord
// (json/bound_record.h), which binds each field to its member and decodes
// into the struct: that is how a record is read. The descriptions here also
// stand alone for what is only published (a tagged record, a file's shape).
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json/kind.h"
#include "json/reader.h"

namespace vostrel::json {

namespace detail {
struct TypeImpl;
}  // namespace detail

// Base of the named types: a record, an enumeration, a string with a meaning
// of its own, a tagged record. Copies share one description.
class NamedType {
 public:
  const std::string& name() const;
  const std::string& description() const;
  const std::shared_ptr<detail::TypeImpl>& impl() const { return impl_; }

 protected:
  explicit NamedType(std::shared_ptr<detail::TypeImpl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<detail::TypeImpl> impl_;
};

// A record type: named fields in declared order. Decoding rules:
//  - an object: members matched by exact key, others ignored; a missing
//    required field is "missing field `k`" (first missing in declared order,
//    after every present member decoded); missing defaults take the default,
//    missing optionals are null; null is accepted only by optional kinds;
//  - an array (positional form): elements are the fields in order; when it
//    ends before field i, defaults fill in, any other field fails with
//    "invalid length {i}, expected struct X with N elements" ("element" for
//    N == 1); more elements fail with "invalid length {count}, expected fewer
//    elements in array" (from text: "trailing characters");
//  - anything else: "invalid type: {found}, expected struct X".
// From text, a member given twice is "duplicate field `k`" and every message
// ends with " at line L column C".
class Record : public NamedType {
 public:
  explicit Record(std::string name, std::string description = {});

  // Makes an object member with a key that is no field an error:
  // "unknown field `k`, expected `a`" / "expected `a` or `b`" / "expected
  // one of `a`, `b`, `c`" (fields in declared order). The schema then says
  // "additionalProperties": false.
  Record& deny_unknown();

  // A field that is required unless `kind` is optional.
  Record& field(std::string key, Kind kind, std::string description = {});
  // A field that takes `def` when absent, and so is never required.
  Record& field(std::string key, Kind kind, Default def, std::string description = {});

  // The decoded record is a JSON object holding every field, with defaults
  // filled in and not-given optional fields as null. Values are normalised:
  // integers unsigned, UUIDs lower-case hyphenated, enumerations as their
  // names, dates and times as the text read, nested records as such objects.

  // Decodes a JSON value already in memory (no positions in messages).
  std::expected<nlohmann::json, std::string> decode(const nlohmann::json& value) const;
  // Parses `text` strictly and decodes it; messages carry positions.
  std::expected<nlohmann::json, std::string> decode_text(std::string_view text) const;
  // decode_text of a record read from a file (project.json, settings, a
  // theme, a plugin manifest): a leading UTF-8 byte-order mark, which some
  // editors save, is skipped first, and positions count from after it.
  std::expected<nlohmann::json, std::string> decode_file_text(std::string_view text) const;
  // Decodes one node of a parsed document; messages carry positions.
  std::expected<nlohmann::json, std::string> decode_node(const Document& doc, const Node& node) const;

  // The object of every field's default (fields without one are left out),
  // e.g. as the default of a field that holds this record.
  nlohmann::json default_object() const;
};

// An enumeration of lower-case names. Read from a JSON string holding one of
// the names exactly (or a one-member object {"name": null}); another name is
// "unknown variant `x`, expected `a` or `b`" / "expected one of `a`, `b`, `c`".
class Enumeration : public NamedType {
 public:
  explicit Enumeration(std::string name, std::string description = {});
  // Adds one value; a documented value changes the schema form (oneOf).
  Enumeration& value(std::string name, std::string description = {});
  Enumeration& values(std::initializer_list<std::string_view> names);
  // Replaces the name lookup when reading: `reader` gets the string read and
  // returns the value's name or the failure message (for aliases and own
  // messages). The schema keeps listing the declared values.
  Enumeration& read_with(std::function<std::expected<std::string, std::string>(std::string_view)> reader);
};

// A string with a meaning of its own (an identifier, a status slug): read as
// any string ("a string"), published as {"type": "string", "description": ...}.
class StringType : public NamedType {
 public:
  explicit StringType(std::string name, std::string description = {});
};

// Several record shapes told apart by one key (published only; a tagged
// record is written by the system, never read through this description).
class TaggedRecord : public NamedType {
 public:
  TaggedRecord(std::string name, std::string tag_key, std::string description = {});
  // Adds a shape: its fields and its description come from `shape`.
  TaggedRecord& shape(std::string tag_value, const Record& shape);
};

// Decodes a value of any kind (e.g. a list of records) the way record fields
// are decoded; the result is the normalised value (see Record).
std::expected<nlohmann::json, std::string> decode_value(const Kind& kind, const nlohmann::json& value);
// As decode_value, from one node of a parsed document (messages with positions).
std::expected<nlohmann::json, std::string> decode_value(const Kind& kind, const Document& doc,
                                                        const Node& node);

}  // namespace vostrel::json
