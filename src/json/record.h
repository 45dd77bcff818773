// The one record description. Every record decoded from JSON or published as
// a JSON Schema is described once (name, description, fields in declared order
// with key, kind, required/optional/default and description); decoding from a
// JSON value or from text and the schema documents (json/schema.h) all follow
// that one description, so messages and schemas never drift apart.
//
//   static const json::Record r = json::Record("Counters")
//       .field("tasks", json::Kind::u64(), json::Default(0));
//   auto fields = r.decode(value);  // std::expected<Fields, std::string>
//
// A record that stands for a C++ struct is declared with json::BoundRecord
// (json/bound_record.h), which binds each field to its member: operation
// inputs and outputs are declared that way, so their fields are listed once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "error/error.h"
#include "json/reader.h"
#include "timestamp/timestamp.h"
#include "uuid/uuid.h"

namespace vostrel::json {

namespace detail {
struct KindNode;
struct TypeImpl;
}  // namespace detail

class NamedType;

// The kind of a field's value. Cheap to copy. The texts in quotes are what a
// wrong value is reported as expecting.
class Kind {
 public:
  static Kind string();     // any JSON string: "a string"
  static Kind boolean();    // "a boolean"
  static Kind u8();         // 0..255: "u8"
  static Kind u32();        // 0..4294967295: "u32"
  static Kind u64();        // "u64"
  static Kind usize();      // machine word: "usize"
  static Kind date();       // "%Y-%m-%d" text: "a formatted date string"
  static Kind timestamp();  // RFC 3339 date-time text: "an RFC 3339 formatted date and time string"
  static Kind uuid();       // any standard UUID text form: "a formatted UUID string"
  static Kind any();        // any JSON value, null included
  static Kind object();     // a JSON object with free keys: "a map"
  static Kind list(Kind item);      // "a sequence"
  // A JSON object with free keys whose every value is of kind `value`: "a map".
  static Kind map(Kind value);
  static Kind optional(Kind inner);  // absent or null means not given
  static Kind ref(const NamedType& type);  // a record, enumeration or string type
  // The named type being described, for records holding a list of their own kind.
  static Kind self();

  bool is_optional() const;
  const detail::KindNode& node() const { return *node_; }

 private:
  explicit Kind(std::shared_ptr<const detail::KindNode> node) : node_(std::move(node)) {}
  std::shared_ptr<const detail::KindNode> node_;
};

// A field's declared default, written as JSON in the form the field's value
// takes in the system's own files (false, 0, "", [], a full record object, null).
struct Default {
  explicit Default(nlohmann::json v) : value(std::move(v)) {}
  // A default that decoding fills in but the schema does not show, for a
  // member that is left out of the file while it holds its default.
  static Default unpublished(nlohmann::json v) {
    Default d(std::move(v));
    d.published = false;
    return d;
  }
  nlohmann::json value;
  bool published = true;
};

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

// A decoded record: a JSON object holding every field of the record, with
// defaults filled in and not-given optional fields as null. Values are
// normalised: integers unsigned, UUIDs lower-case hyphenated, enumerations
// as their names, dates and times as the text read, nested records as such
// objects. Getters take a key of the record (any other key reads as null).
class Fields {
 public:
  Fields() = default;
  explicit Fields(nlohmann::json object) : object_(std::move(object)) {}

  // The whole object.
  const nlohmann::json& json() const { return object_; }
  // The value of `key`; null when not given.
  const nlohmann::json& value(std::string_view key) const;
  // False when the field is null (not given).
  bool given(std::string_view key) const;

  std::string string(std::string_view key) const;
  std::optional<std::string> opt_string(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::optional<bool> opt_boolean(std::string_view key) const;
  std::uint64_t number(std::string_view key) const;
  std::optional<std::uint64_t> opt_number(std::string_view key) const;
  timestamp::Date date(std::string_view key) const;
  std::optional<timestamp::Date> opt_date(std::string_view key) const;
  timestamp::Timestamp time(std::string_view key) const;
  std::optional<timestamp::Timestamp> opt_time(std::string_view key) const;
  ::vostrel::uuid::Uuid uuid(std::string_view key) const;
  std::optional<::vostrel::uuid::Uuid> opt_uuid(std::string_view key) const;
  // A list of strings; empty when not given.
  std::vector<std::string> strings(std::string_view key) const;
  std::optional<std::vector<std::string>> opt_strings(std::string_view key) const;
  // A nested record.
  Fields record(std::string_view key) const;
  std::optional<Fields> opt_record(std::string_view key) const;
  // A list of records; empty when not given.
  std::vector<Fields> records(std::string_view key) const;
  std::optional<std::vector<Fields>> opt_records(std::string_view key) const;

 private:
  nlohmann::json object_ = nlohmann::json::object();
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

  // A field that is required unless `kind` is optional.
  Record& field(std::string key, Kind kind, std::string description = {});
  // A field that takes `def` when absent, and so is never required.
  Record& field(std::string key, Kind kind, Default def, std::string description = {});

  // Decodes a JSON value already in memory (no positions in messages).
  std::expected<Fields, std::string> decode(const nlohmann::json& value) const;
  // decode(), failing with the SERDE error "serialization error: {message}":
  // the form every operation input uses.
  Result<Fields> decode_input(const nlohmann::json& value) const;
  // Parses `text` strictly and decodes it; messages carry positions.
  std::expected<Fields, std::string> decode_text(std::string_view text) const;
  // Decodes one node of a parsed document; messages carry positions.
  std::expected<Fields, std::string> decode_node(const Document& doc, const Node& node) const;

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
// are decoded; the result is the normalised value (see Fields).
std::expected<nlohmann::json, std::string> decode_value(const Kind& kind, const nlohmann::json& value);
// As decode_value, from one node of a parsed document (messages with positions).
std::expected<nlohmann::json, std::string> decode_value(const Kind& kind, const Document& doc,
                                                        const Node& node);

}  // namespace vostrel::json
