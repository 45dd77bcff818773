// The decoder engine behind Record::decode* and decode_value: one template
// reads both parsed text and JSON values in memory.
#include "json/record.h"

#include <algorithm>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "json/messages.h"
#include "json/record_impl.h"
#include "json/value_forms.h"
#include "timestamp/timestamp.h"
#include "unicode/unicode.h"
#include "uuid/uuid.h"

namespace vostrel::json {
namespace {

using detail::EnumImpl;
using detail::KindNode;
using detail::RecordImpl;
using detail::TypeImpl;
using Tag = KindNode::Tag;
using VT = Node::Type;
using detail::bool_of;
using detail::describe_of;
using detail::number_of;
using detail::string_of;
using detail::type_of;
using detail::unsigned_of;

// Builds "invalid type: {found}, expected {expected}"; fail_type passes describe_of(v) as `found`,
// so the wrong kind of value is named in the message.
std::string type_message(const std::string& found, std::string_view expected) {
  return "invalid type: " + found + ", expected " + std::string(expected);
}
// Used when the kind of value is right but the value is not, such as a number that is too large or
// negative for an unsigned kind.
std::string value_message(const std::string& found, std::string_view expected) {
  return "invalid value: " + found + ", expected " + std::string(expected);
}

std::string struct_expected(const RecordImpl& r) { return "struct " + r.name; }

// The nearest f32; a value beyond its range becomes an infinity, as the
// narrowing conversion cannot express it.
float to_f32(double value) {
  // Converting a double outside float's range is undefined in C++, so values beyond the largest
  // finite float are caught before the cast; 1e39, for example, becomes +infinity.
  constexpr double kMax = std::numeric_limits<float>::max();
  if (value > kMax) return std::numeric_limits<float>::infinity();
  if (value < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

// Field keys in declaration order, listed by unknown_field's message as the fields that were
// expected.
std::vector<std::string> field_names(const RecordImpl& r) {
  std::vector<std::string> names;
  for (const auto& f : r.fields) names.push_back(f.key);
  return names;
}

// Decodes values of one form. From parsed text (V = Node) messages carry the
// position where the reader stood when it found the fault; from JSON values
// they carry none.
template <class V>
class Decoder {
 public:
  // Chosen at compile time, so each form compiles only its own branches; the Node-only members are
  // never touched for nlohmann::json values.
  static constexpr bool kText = std::is_same_v<V, Node>;

  // `doc` is null for values in memory and is read only inside kText branches (fail_at,
  // copy_value).
  explicit Decoder(const Document* doc) : doc_(doc) {}

  // Returns true with `out` filled, or false with error_ set. Lists, maps, optionals and named
  // types recurse, and the first failure stops the whole decode, leaving `out` partly written.
  bool decode(const Kind& kind, const V& v, nlohmann::json& out) {
    const KindNode& k = kind.node();
    switch (k.tag) {
      case Tag::string:
        return decode_string(v, out);
      case Tag::boolean:
        if (type_of(v) != VT::boolean) return fail_type(v, "a boolean");
        out = bool_of(v);
        return true;
      case Tag::u8:
        // With a limit of 0xFF, 255 is taken and 256 fails as an invalid value.
        return decode_unsigned(v, 0xFF, "u8", out);
      case Tag::u32:
        return decode_unsigned(v, 0xFFFFFFFFu, "u32", out);
      case Tag::u64:
        return decode_unsigned(v, std::numeric_limits<std::uint64_t>::max(), "u64", out);
      case Tag::usize:
        return decode_unsigned(v, std::numeric_limits<std::size_t>::max(), "usize", out);
      case Tag::f32: {
        const VT t = type_of(v);
        if (t != VT::integer && t != VT::unsigned_integer && t != VT::floating) return fail_type(v, "f32");
        // The number is rounded through float and kept as a double, so 0.1 is stored as the float
        // nearest 0.1, not as 0.1.
        out = static_cast<double>(to_f32(number_of(v)));
        return true;
      }
      case Tag::date: {
        if (!take_string(v, "a formatted date string")) return false;
        auto date = timestamp::parse_date(string_of(v));
        if (!date) return fail_end(v, date.error());
        // The date is only validated: the output keeps the input text unchanged.
        out = string_of(v);
        return true;
      }
      case Tag::timestamp: {
        if (!take_string(v, "an RFC 3339 formatted date and time string")) return false;
        auto time = timestamp::parse_rfc3339_lenient(string_of(v));
        if (!time) return fail_end(v, time.error());
        out = string_of(v);
        return true;
      }
      case Tag::uuid: {
        if (!take_string(v, "a formatted UUID string")) return false;
        auto id = uuid::parse(string_of(v));
        if (!id) return fail_end(v, "UUID parsing failed: " + id.error());
        // Unlike dates and timestamps, the output is uuid::to_string of the parsed id, so every
        // accepted spelling of one id comes out as the same text.
        out = uuid::to_string(*id);
        return true;
      }
      case Tag::any:
        return copy_value(v, out);
      case Tag::object:
        if (type_of(v) != VT::object) return fail_type(v, "a map");
        return copy_value(v, out);
      case Tag::map:
        return decode_map(*k.inner, v, out);
      case Tag::list:
        return decode_list(*k.inner, v, out);
      case Tag::optional:
        // An optional takes null as null; any other value must satisfy the inner kind.
        if (type_of(v) == VT::null) {
          out = nullptr;
          return true;
        }
        return decode(*k.inner, v, out);
      case Tag::named:
        return decode_named(*k.type, v, out);
      case Tag::self:
        // `self` stands for the innermost record being decoded, which decode_record pushes onto
        // enclosing_.
        if (enclosing_.empty()) return fail_plain("a record refers to itself outside any named type");
        return decode_named(*enclosing_.back(), v, out);
    }
    // Reached only for a tag outside the cases above.
    return fail_plain("unknown kind");
  }

  // Moves the message out, so it is meant to be read once, after decode() has returned false.
  std::string take_error() { return std::move(error_); }

 private:
  // ---- failures ----
  bool fail_plain(std::string message) {
    error_ = std::move(message);
    return false;
  }
  bool fail_at(std::size_t offset, std::string message) {
    if constexpr (kText) {
      // For text, Document::at adds the position at `offset` to the message; for values in memory
      // the offset is dropped.
      error_ = doc_->at(message, offset);
    } else {
      (void)offset;
      error_ = std::move(message);
    }
    return false;
  }
  static std::size_t begin_of(const V& v) {
    if constexpr (kText)
      return v.begin;
    else
      return 0;
  }
  static std::size_t end_of(const V& v) {
    if constexpr (kText)
      return v.end;
    else
      return 0;
  }
  // After the whole value (scalars read to their end).
  bool fail_end(const V& v, std::string message) { return fail_at(end_of(v), std::move(message)); }
  // A wrong kind of value: the reader has read a scalar to its end, but only
  // looked at the bracket of an array or object.
  bool fail_type(const V& v, std::string_view expected) {
    const VT t = type_of(v);
    // Arrays and objects are reported at their opening bracket, scalars after their last
    // character; for a value in memory both offsets are zero and unused.
    const std::size_t offset = (t == VT::array || t == VT::object) ? begin_of(v) : end_of(v);
    return fail_at(offset, type_message(describe_of(v), expected));
  }
  // A string whose bytes are not UTF-8 cannot be taken.
  bool take_string(const V& v, std::string_view expected) {
    if (type_of(v) != VT::string) return fail_type(v, expected);
    if constexpr (kText) {
      // Only parsed text carries a UTF-8 flag; strings already in memory are taken as they are.
      if (!v.valid_utf8) return fail_end(v, "invalid unicode code point");
    }
    return true;
  }

  // ---- kinds ----
  bool decode_string(const V& v, nlohmann::json& out) {
    if (!take_string(v, "a string")) return false;
    out = string_of(v);
    return true;
  }

  bool decode_unsigned(const V& v, std::uint64_t max, std::string_view expected, nlohmann::json& out) {
    switch (type_of(v)) {
      case VT::unsigned_integer:
        // An unsigned above `max` is an invalid value; for example, 4294967296 decoded as u32
        // fails here.
        if (unsigned_of(v) > max) return fail_end(v, value_message(describe_of(v), expected));
        out = unsigned_of(v);
        return true;
      case VT::integer:
        // A negative integer is a wrong value rather than a wrong type, so -1 as u8 gives an
        // "invalid value" message; floats and non-numbers fall to the type error.
        return fail_end(v, value_message(describe_of(v), expected));
      default:
        return fail_type(v, expected);
    }
  }

  bool copy_value(const V& v, nlohmann::json& out) {
    if constexpr (kText) {
      auto value = doc_->to_json(v);
      // A conversion failure from to_json is reported as it is, with no position added.
      if (!value) return fail_plain(std::move(value.error()));
      out = std::move(*value);
    } else {
      out = v;
    }
    return true;
  }

  bool decode_list(const Kind& item, const V& v, nlohmann::json& out) {
    if (type_of(v) != VT::array) return fail_type(v, "a sequence");
    // Elements are appended in order; the first element that fails stops the loop.
    out = nlohmann::json::array();
    auto each = [&](const V& element) {
      nlohmann::json value;
      if (!decode(item, element, value)) return false;
      out.push_back(std::move(value));
      return true;
    };
    if constexpr (kText) {
      for (const Node& element : v.items)
        if (!each(element)) return false;
    } else {
      for (const auto& element : v)
        if (!each(element)) return false;
    }
    return true;
  }

  // Members in key order; a key given twice keeps its last value.
  bool decode_map(const Kind& value_kind, const V& v, nlohmann::json& out) {
    if (type_of(v) != VT::object) return fail_type(v, "a map");
    out = nlohmann::json::object();
    auto each = [&](const std::string& key, const V& value) {
      nlohmann::json decoded;
      if (!decode(value_kind, value, decoded)) return false;
      // Assigning by key overwrites earlier duplicates, and nlohmann::json objects keep their
      // members sorted by key, which gives the order described above.
      out[key] = std::move(decoded);
      return true;
    };
    if constexpr (kText) {
      for (const Member& m : v.members)
        if (!each(m.key, m.value)) return false;
    } else {
      for (const auto& item : v.items())
        if (!each(item.key(), item.value())) return false;
    }
    return true;
  }

  bool decode_named(const TypeImpl& type, const V& v, nlohmann::json& out) {
    switch (type.form) {
      case TypeImpl::Form::record:
        return decode_record(static_cast<const RecordImpl&>(type), v, out);
      case TypeImpl::Form::enumeration:
        return decode_enum(static_cast<const EnumImpl&>(type), v, out);
      case TypeImpl::Form::string:
        return decode_string(v, out);
      case TypeImpl::Form::tagged:
        break;
    }
    // Tagged types, and any form not handled by the switch, end here with an error.
    return fail_plain("the tagged record " + type.name + " cannot be read");
  }

  bool variant(const EnumImpl& e, const std::string& name, std::size_t error_offset, nlohmann::json& out) {
    // A reader, when present, replaces the check against `values` and may turn the name into any
    // JSON value; otherwise the name must be listed and is kept as a string.
    if (e.reader) {
      auto read = e.reader(name);
      if (!read) return fail_at(error_offset, std::move(read.error()));
      out = std::move(*read);
      return true;
    }
    if (std::find(e.values.begin(), e.values.end(), name) == e.values.end())
      return fail_at(error_offset, unknown_variant(name, std::span<const std::string>(e.values)));
    out = name;
    return true;
  }

  // A name as a string, or the one-member object {"name": null}.
  bool decode_enum(const EnumImpl& e, const V& v, nlohmann::json& out) {
    const VT t = type_of(v);
    if (t == VT::string) {
      if (!take_string(v, "variant identifier")) return false;
      return variant(e, string_of(v), end_of(v), out);
    }
    if constexpr (kText) {
      // In text, anything other than a string or an object fails with "expected value" one
      // character past the start of the value.
      if (t != VT::object) return fail_at(v.begin + 1, "expected value");
      if (v.members.empty()) return fail_at(v.end, "expected value");
      const Member& m = v.members.front();
      // The variant is named by the first member's key, and an unknown name is reported at the end
      // of that key.
      if (!variant(e, m.key, m.key_end, out)) return false;
      if (m.value.type != VT::null) return fail_type(m.value, "unit");
      // A second member is reported right after the first member's value.
      if (v.members.size() > 1) return fail_at(m.value.end, "expected value");
      return true;
    } else {
      if (t != VT::object) return fail_type(v, "string or map");
      // For a value in memory, any object without exactly one member fails with a message that
      // carries no position.
      if (v.size() != 1) return fail_plain(value_message("map", "map with a single key"));
      if (!variant(e, v.begin().key(), 0, out)) return false;
      if (!v.begin().value().is_null()) return fail_type(v.begin().value(), "unit");
      return true;
    }
  }

  // The record is the enclosing type of its fields' `self` kinds.
  bool decode_record(const RecordImpl& r, const V& v, nlohmann::json& out) {
    // pop_back runs whether or not the body succeeds, so enclosing_ stays balanced after a
    // failure.
    enclosing_.push_back(&r);
    const bool ok = decode_record_body(r, v, out);
    enclosing_.pop_back();
    return ok;
  }

  bool decode_record_body(const RecordImpl& r, const V& v, nlohmann::json& out) {
    const auto& fields = r.fields;
    // One slot per field, in declaration order, filled from the object's members or the array's
    // elements, then keyed by field name at the end.
    std::vector<nlohmann::json> slots(fields.size());
    const VT t = type_of(v);
    if (t == VT::object) {
      std::vector<bool> seen(fields.size(), false);
      auto member = [&](const std::string& key, std::size_t key_end, const V& value) {
        const auto it =
            std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.key == key; });
        // An unknown key is skipped unless deny_unknown is set; in that case fail_at returns
        // false, so the lambda fails with the unknown_field message.
        if (it == fields.end())
          return !r.deny_unknown || fail_at(key_end, unknown_field(key, field_names(r)));
        const auto i = static_cast<std::size_t>(it - fields.begin());
        // Unlike decode_map, a key given twice in a record is an error, reported at the end of the
        // second key.
        if (seen[i]) return fail_at(key_end, duplicate_field(key));
        seen[i] = true;
        return decode(it->kind, value, slots[i]);
      };
      if constexpr (kText) {
        for (const Member& m : v.members)
          if (!member(m.key, m.key_end, m.value)) return false;
      } else {
        for (const auto& item : v.items())
          if (!member(item.key(), 0, item.value())) return false;
      }
      // Absent fields take their default, or null when optional; for {id: string, force: bool
      // default false}, the input {"id":"a"} gives force = false, while {} fails on id at the end
      // of the object.
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (seen[i]) continue;
        if (fields[i].default_value) {
          slots[i] = *fields[i].default_value;
        } else if (fields[i].kind.is_optional()) {
          slots[i] = nullptr;
        } else {
          return fail_at(end_of(v), missing_field(fields[i].key));
        }
      }
    } else if (t == VT::array) {
      std::size_t count = 0;
      if constexpr (kText)
        count = v.items.size();
      else
        count = v.size();
      // The array form is positional. Missing trailing elements take defaults, but an optional
      // field without a default fails here; for three fields, [1] with field 1 lacking a default
      // gives invalid_length(1, "struct X with 3 elements").
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i < count) {
          bool ok = false;
          if constexpr (kText)
            ok = decode(fields[i].kind, v.items[i], slots[i]);
          else
            ok = decode(fields[i].kind, v[i], slots[i]);
          if (!ok) return false;
        } else if (fields[i].default_value) {
          slots[i] = *fields[i].default_value;
        } else {
          const std::string expected = struct_expected(r) + " with " + std::to_string(fields.size()) +
                                       (fields.size() == 1 ? " element" : " elements");
          return fail_at(end_of(v), invalid_length(i, expected));
        }
      }
      if (count > fields.size()) {
        if constexpr (kText) {
          // Extra elements are reported one character past the start of the first extra element in
          // text, and by their total count for values in memory.
          return fail_at(v.items[fields.size()].begin + 1, "trailing characters");
        } else {
          return fail_plain(invalid_length(count, "fewer elements in array"));
        }
      }
    } else {
      if (t == VT::string) {
        // A string with invalid UTF-8 is reported as a Unicode error; any other non-object,
        // non-array value is reported as a type error.
        if (!take_string(v, struct_expected(r))) return false;
      }
      return fail_type(v, struct_expected(r));
    }
    out = nlohmann::json::object();
    // Every field is present in the output, including those filled by a default or by null.
    for (std::size_t i = 0; i < fields.size(); ++i) out[fields[i].key] = std::move(slots[i]);
    return true;
  }

  const Document* doc_;
  // Stack of the records being decoded, innermost last, used to resolve `self`.
  std::vector<const TypeImpl*> enclosing_;
  std::string error_;
};

template <class V>
std::expected<nlohmann::json, std::string> run(const Kind& kind, const V& v, const Document* doc) {
  // Each call uses a new Decoder, so enclosing_ and error_ start empty.
  Decoder<V> decoder(doc);
  nlohmann::json out;
  if (!decoder.decode(kind, v, out)) return std::unexpected(decoder.take_error());
  return out;
}

}  // namespace

std::expected<nlohmann::json, std::string> Record::decode(const nlohmann::json& value) const {
  // The record is wrapped as a reference kind, so it is decoded through decode_named just like a
  // nested record.
  return decode_value(Kind::ref(*this), value);
}

std::expected<nlohmann::json, std::string> Record::decode_text(std::string_view text) const {
  auto doc = Document::parse(text);
  // A parse failure is returned with its own message before any decoding starts.
  if (!doc) return std::unexpected(std::move(doc.error()));
  return decode_node(*doc, doc->root());
}

std::expected<nlohmann::json, std::string> Record::decode_file_text(std::string_view text) const {
  // A leading byte-order mark is removed before strict parsing.
  return decode_text(unicode::without_bom(text));
}

std::expected<nlohmann::json, std::string> Record::decode_node(const Document& doc, const Node& node) const {
  return decode_value(Kind::ref(*this), doc, node);
}

std::expected<nlohmann::json, std::string> decode_value(const Kind& kind, const nlohmann::json& value) {
  // A null document selects the form for values in memory, whose messages carry no positions.
  return run(kind, value, nullptr);
}

std::expected<nlohmann::json, std::string> decode_value(const Kind& kind, const Document& doc,
                                                        const Node& node) {
  return run(kind, node, &doc);
}

}  // namespace vostrel::json
