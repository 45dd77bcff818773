// Picking a method's parameters out of a request's `params`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vostrel::mcp::params {

// The member `name` of `params` when `params` is an object and the member is
// a text; none otherwise (any other `params` value has no members).
std::optional<std::string> text(const nlohmann::json& params, std::string_view name);

// The member `arguments` of an object `params`, whatever its value (null
// included); an empty object when there is none.
nlohmann::json arguments(const nlohmann::json& params);

}  // namespace vostrel::mcp::params
