/*
 * Digests the compact JSON text of an input; if serialization fails, the digest of no bytes is
 * returned instead of an error.
 */
#include "ops/params_hash.h"

#include "hash/blake3.h"
#include "json/writer.h"

namespace vostrel::ops::audit {

std::string params_hash(const nlohmann::json& input) {
  auto text = json::compact(input);
  return hash::blake3_hex(text ? *text : std::string());
}

}  // namespace vostrel::ops::audit
