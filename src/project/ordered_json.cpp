/*
 * Rebuilds a json value as ordered_json by recursion. json iterates object keys in sorted order
 * and ordered_json keeps insertion order, so the copy keeps keys in byte order.
 */
#include "project/ordered_json.h"

namespace vostrel::project {

nlohmann::ordered_json to_ordered(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::object: {
      nlohmann::ordered_json out = nlohmann::ordered_json::object();
      for (const auto& [key, member] : value.items()) out[key] = to_ordered(member);
      return out;
    }
    case Type::array: {
      nlohmann::ordered_json out = nlohmann::ordered_json::array();
      for (const auto& item : value) out.push_back(to_ordered(item));
      return out;
    }
    case Type::string:
      return value.get_ref<const std::string&>();
    case Type::boolean:
      return value.get<bool>();
    case Type::number_integer:
      // Each number kind is read in its own type, so unsigned values above the signed range stay
      // exact.
      return value.get<std::int64_t>();
    case Type::number_unsigned:
      return value.get<std::uint64_t>();
    case Type::number_float:
      return value.get<double>();
    // Null and every other remaining value type become null.
    default:
      return nullptr;
  }
}

}  // namespace vostrel::project
