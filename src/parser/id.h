// Entity identifiers: the `id` of a task, epic, sprint or milestone, which is
// also the stem of its file name. Only validated texts exist as EntityId, so
// an identifier can never carry a path separator or a leading dot.
#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "error/error.h"
#include "json/record.h"
#include "json/value.h"

namespace vostrel::parser::id {

class EntityId {
 public:
  // Validates and copies `text`: 1 to 64 scalars, each an ASCII letter,
  // digit, '-' or '_', not starting with '.'. Errors are INTERNAL with
  // "invalid id: {rule}", the rule being the first that fails, in order:
  // "id must not be empty", "id must be at most 64 characters",
  // "id must not start with '.'",
  // "id may only contain letters, digits, '-' and '_'".
  static Result<EntityId> parse(std::string_view text);

  // The bare text (also the display and JSON form).
  const std::string& str() const { return text_; }

  friend bool operator==(const EntityId&, const EntityId&) = default;
  friend auto operator<=>(const EntityId&, const EntityId&) = default;

 private:
  explicit EntityId(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

// JSON form: a bare JSON string.
void to_json(nlohmann::json& out, const EntityId& id);

// The named type "EntityId" of the JSON Schemas (a string; decoding takes any
// string, the identifier rules are checked by whoever stores it).
const json::StringType& entity_id_type();

}  // namespace vostrel::parser::id

// A field of kind EntityId holds only a valid identifier: a text that breaks
// the rules fails decoding with "invalid id: {rule}".
template <>
struct vostrel::json::Value<vostrel::parser::id::EntityId> {
  static std::expected<parser::id::EntityId, std::string> from(const nlohmann::json& v) {
    auto id = parser::id::EntityId::parse(v.get_ref<const std::string&>());
    if (!id) return std::unexpected(id.error().text());
    return std::move(*id);
  }
  static nlohmann::json to(const parser::id::EntityId& v) { return v.str(); }
};

template <>
struct std::hash<vostrel::parser::id::EntityId> {
  std::size_t operator()(const vostrel::parser::id::EntityId& id) const noexcept {
    return std::hash<std::string>{}(id.str());
  }
};

// Display form: the bare text.
template <>
struct fmt::formatter<vostrel::parser::id::EntityId> : fmt::formatter<std::string_view> {
  template <class Ctx>
  auto format(const vostrel::parser::id::EntityId& id, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(id.str(), ctx);
  }
};
