// The parameter hash that every mutating operation puts into its audit entry.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace vostrel::ops::audit {

// BLAKE3 of the compact JSON text of `input` exactly as received (object
// members in ascending key order, no white space), as 64 lower-case hex
// characters. When the text cannot be produced (a string that is not valid
// UTF-8), the digest of no bytes. Never fails.
std::string params_hash(const nlohmann::json& input);

}  // namespace vostrel::ops::audit
