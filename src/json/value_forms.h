// Internal: uniform access to the two forms a decoder reads, a node of
// parsed text (json::Node) and a JSON value in memory, so one decoder
// template serves both.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "json/messages.h"
#include "json/reader.h"

namespace vostrel::json::detail {

using ValueType = Node::Type;

// Each accessor has one overload per form, so a decoder template calls type_of, string_of and the
// rest on either. The value accessors expect type_of to have been checked first.
inline ValueType type_of(const Node& n) { return n.type; }
inline ValueType type_of(const nlohmann::json& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::boolean:
      return ValueType::boolean;
    case nlohmann::json::value_t::number_integer:
      // A non-negative value that nlohmann holds as signed counts as unsigned, so 5 reads the same
      // however it is stored; only negatives give integer.
      return j.get<std::int64_t>() >= 0 ? ValueType::unsigned_integer : ValueType::integer;
    case nlohmann::json::value_t::number_unsigned:
      return ValueType::unsigned_integer;
    case nlohmann::json::value_t::number_float:
      return ValueType::floating;
    case nlohmann::json::value_t::string:
      return ValueType::string;
    case nlohmann::json::value_t::array:
    // Binary values are treated as arrays.
    case nlohmann::json::value_t::binary:
      return ValueType::array;
    case nlohmann::json::value_t::object:
      return ValueType::object;
    default:
      // null and discarded values both land here.
      return ValueType::null;
  }
}

inline bool bool_of(const Node& n) { return n.boolean; }
inline bool bool_of(const nlohmann::json& j) { return j.get<bool>(); }
inline std::uint64_t unsigned_of(const Node& n) { return n.unsigned_integer; }
inline std::uint64_t unsigned_of(const nlohmann::json& j) { return j.get<std::uint64_t>(); }
// A Node keeps a number in the member of its own type, so integer and unsigned nodes are widened
// to double; every other type reads floating.
inline double number_of(const Node& n) {
  switch (n.type) {
    case ValueType::integer:
      return static_cast<double>(n.integer);
    case ValueType::unsigned_integer:
      return static_cast<double>(n.unsigned_integer);
    default:
      return n.floating;
  }
}
inline double number_of(const nlohmann::json& j) { return j.get<double>(); }
inline const std::string& string_of(const Node& n) { return n.string; }
inline const std::string& string_of(const nlohmann::json& j) { return j.get_ref<const std::string&>(); }

inline std::string describe_of(const nlohmann::json& j) { return describe(j); }
// A node is described through the describe overload for its C++ member, and only arrays and
// objects get the fixed words "sequence" and "map".
inline std::string describe_of(const Node& n) {
  switch (n.type) {
    case ValueType::null:
      return describe(nullptr);
    case ValueType::boolean:
      return describe(n.boolean);
    case ValueType::integer:
      return describe(n.integer);
    case ValueType::unsigned_integer:
      return describe(n.unsigned_integer);
    case ValueType::floating:
      return describe(n.floating);
    case ValueType::string:
      return describe(n.string);
    case ValueType::array:
      return "sequence";
    case ValueType::object:
      return "map";
  }
  // Reached only for a type value outside the enumeration.
  return "null";
}

}  // namespace vostrel::json::detail
