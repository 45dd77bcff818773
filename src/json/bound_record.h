// A record description bound to the C++ struct it describes: each field names
// the member it fills, so one declaration gives decoding (with the messages of
// json::Record), the schema document and the JSON output of the struct.
//
//   struct TaskDeleteInput { std::string id; bool force = false; };
//   const json::BoundRecord<TaskDeleteInput>& bound_record(std::type_identity<TaskDeleteInput>) {
//     static const auto r = json::BoundRecord<TaskDeleteInput>("TaskDeleteInput")
//         .field("id", &TaskDeleteInput::id, json::Kind::string(), "Task to delete")
//         .field("force", &TaskDeleteInput::force, json::Kind::boolean(), json::Default(false));
//     return r;
//   }
//   auto in = json::decode_input<TaskDeleteInput>(input);  // Result<TaskDeleteInput>
//
// Declaring `bound_record` in the struct's namespace (found by argument-
// dependent lookup) also lets other records hold the struct as a member, lets
// json::decode_input / json::encode find it, and is the one place its fields
// are listed.
#pragma once

#include <any>
#include <concepts>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "error/error.h"
#include "json/record.h"
#include "json/value.h"

namespace vostrel::json {

template <class T>
class BoundRecord : public Record {
 public:
  explicit BoundRecord(std::string name, std::string description = {})
      : Record(std::move(name), std::move(description)) {}

  // A field filling `member`; required unless `kind` is optional. The member's
  // type must be what json::Value converts the kind's values to.
  template <class M>
  BoundRecord& field(std::string key, M T::*member, Kind kind, std::string description = {}) {
    bind(key, member, kind);
    Record::field(std::move(key), std::move(kind), std::move(description));
    return *this;
  }
  // A field that takes `def` when absent, and so is never required.
  template <class M>
  BoundRecord& field(std::string key, M T::*member, Kind kind, Default def, std::string description = {}) {
    bind(key, member, kind);
    Record::field(std::move(key), std::move(kind), std::move(def), std::move(description));
    return *this;
  }

  // Refuses object members that are no field (see Record::deny_unknown).
  BoundRecord& deny_unknown() {
    Record::deny_unknown();
    return *this;
  }

  // Makes encode() leave out optional fields that hold nothing, for records
  // whose unset members are not written at all.
  BoundRecord& omit_unset() {
    omit_unset_ = true;
    return *this;
  }

  // Decodes a JSON value in memory (json::Record's rules and messages).
  std::expected<T, std::string> decode(const nlohmann::json& value) const {
    return to_struct(Record::decode(value));
  }
  // decode(), failing with the SERDE error "serialization error: {message}":
  // the form every operation input uses.
  Result<T> decode_input(const nlohmann::json& value) const {
    auto decoded = decode(value);
    if (!decoded) return fail(VostrelError::serde(std::move(decoded.error())));
    return std::move(*decoded);
  }
  // Parses `text` strictly and decodes it; messages carry positions.
  std::expected<T, std::string> decode_text(std::string_view text) const {
    return to_struct(Record::decode_text(text));
  }
  // Record::decode_file_text, into the struct.
  std::expected<T, std::string> decode_file_text(std::string_view text) const {
    return to_struct(Record::decode_file_text(text));
  }
  // Decodes one node of a parsed document; messages carry positions.
  std::expected<T, std::string> decode_node(const Document& doc, const Node& node) const {
    return to_struct(Record::decode_node(doc, node));
  }

  // The struct built from an object this description has already decoded
  // (every field present, normalised).
  std::expected<T, std::string> from_fields(const nlohmann::json& object) const {
    T out{};
    for (const auto& binding : bindings_) {
      const auto it = object.find(binding.key);
      const nlohmann::json& value = it == object.end() ? null_value() : *it;
      if (auto read = binding.read(out, value); !read) return std::unexpected(std::move(read.error()));
    }
    return out;
  }

  // The key of the field that fills `member`, for code that writes a field
  // of the struct's JSON form by member rather than by spelling its key. A
  // member no field fills is a programming error: it aborts.
  template <class M>
  const std::string& key_of(M T::*member) const {
    for (const auto& binding : bindings_) {
      const auto* bound = std::any_cast<M T::*>(&binding.member);
      if (bound != nullptr && *bound == member) return binding.key;
    }
    std::fprintf(stderr, "record %s: no field fills this member\n", name().c_str());
    std::abort();
  }

  // Every field as a member of one JSON object (members in key order);
  // with omit_unset(), optional fields that hold nothing are left out.
  nlohmann::json encode(const T& value) const {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& binding : bindings_) {
      nlohmann::json member = binding.write(value);
      if (omit_unset_ && binding.optional && member.is_null()) continue;
      out[binding.key] = std::move(member);
    }
    return out;
  }

 private:
  struct Binding {
    std::string key;
    bool optional = false;
    std::any member;  // the M T::* it fills
    std::function<std::expected<void, std::string>(T&, const nlohmann::json&)> read;
    std::function<nlohmann::json(const T&)> write;
  };

  std::expected<T, std::string> to_struct(std::expected<nlohmann::json, std::string> decoded) const {
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    return from_fields(*decoded);
  }

  template <class M>
  void bind(const std::string& key, M T::*member, const Kind& kind) {
    bindings_.push_back(
        Binding{key, kind.is_optional(), member,
                [member](T& target, const nlohmann::json& value) -> std::expected<void, std::string> {
                  auto converted = Value<M>::from(value);
                  if (!converted) return std::unexpected(std::move(converted.error()));
                  target.*member = std::move(*converted);
                  return {};
                },
                [member](const T& source) { return Value<M>::to(source.*member); }});
  }

  static const nlohmann::json& null_value() {
    static const nlohmann::json null;
    return null;
  }

  std::vector<Binding> bindings_;
  bool omit_unset_ = false;
};

// A struct whose description is found by argument-dependent lookup of
// `bound_record(std::type_identity<S>)`.
template <class S>
concept Described = requires {
  { bound_record(std::type_identity<S>{}) } -> std::convertible_to<const BoundRecord<S>&>;
};

// The description of S.
template <Described S>
const BoundRecord<S>& record_of() {
  return bound_record(std::type_identity<S>{});
}

// A described struct held as a member of another record.
template <Described S>
struct Value<S> {
  static std::expected<S, std::string> from(const nlohmann::json& v) { return record_of<S>().from_fields(v); }
  static nlohmann::json to(const S& v) { return record_of<S>().encode(v); }
};

// Decodes an operation's input value into S (SERDE error on failure).
template <Described S>
Result<S> decode_input(const nlohmann::json& value) {
  return record_of<S>().decode_input(value);
}

// S as one JSON object of the system (members in key order).
template <Described S>
nlohmann::json encode(const S& value) {
  return record_of<S>().encode(value);
}

}  // namespace vostrel::json
