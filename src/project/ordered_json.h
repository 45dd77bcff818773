// Internal: a JSON value turned into an ordered one that keeps the value's
// key order (byte order), so it can sit inside a record written in declared
// member order.
#pragma once

#include <nlohmann/json.hpp>

namespace vostrel::project {

nlohmann::ordered_json to_ordered(const nlohmann::json& value);

}  // namespace vostrel::project
