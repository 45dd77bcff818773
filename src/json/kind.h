// The vocabulary record descriptions are written in: the kind of a field's
// value and a field's declared default. The named types a kind may refer to
// are in json/record.h.
#pragma once

#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

namespace vostrel::json {

namespace detail {
struct KindNode;
}  // namespace detail

class NamedType;

// The kind of a field's value. Cheap to copy. The texts in quotes are what a
// wrong value is reported as expecting.
class Kind {
 public:
  static Kind string();   // any JSON string: "a string"
  static Kind boolean();  // "a boolean"
  static Kind u8();       // 0..255: "u8"
  static Kind u32();      // 0..4294967295: "u32"
  static Kind u64();      // "u64"
  static Kind usize();    // machine word: "usize"
  // Any JSON number, held as a 32-bit float and normalised to that float
  // widened to a double (1.15 reads as 1.149999976158142): "f32".
  static Kind f32();
  static Kind date();       // "%Y-%m-%d" text: "a formatted date string"
  static Kind timestamp();  // RFC 3339 date-time text: "an RFC 3339 formatted date and time string"
  static Kind uuid();       // any standard UUID text form: "a formatted UUID string"
  static Kind any();        // any JSON value, null included
  static Kind object();     // a JSON object with free keys: "a map"
  // A JSON object whose every member value is of `value`; a key given twice
  // keeps its last value: "a map".
  static Kind map(Kind value);
  static Kind list(Kind item);             // "a sequence"
  static Kind optional(Kind inner);        // absent or null means not given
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

}  // namespace vostrel::json
