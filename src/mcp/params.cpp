/*
 * Reads a request's params defensively: any params value that is not an object yields nothing or
 * an empty object, so callers never look up members of a non-object.
 */
#include "mcp/params.h"

namespace vostrel::mcp::params {

std::optional<std::string> text(const nlohmann::json& params, std::string_view name) {
  if (!params.is_object()) return std::nullopt;
  auto member = params.find(name);
  if (member == params.end() || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

nlohmann::json arguments(const nlohmann::json& params) {
  if (params.is_object()) {
    // A present member is returned unchanged, even null; only absence gives {}.
    if (auto member = params.find("arguments"); member != params.end()) return *member;
  }
  return nlohmann::json::object();
}

}  // namespace vostrel::mcp::params
