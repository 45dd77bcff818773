// BLAKE3 digests as 64 lower-case hexadecimal characters.
#pragma once

#include <string>
#include <string_view>

namespace vostrel::hash {

// The 32-byte BLAKE3 digest of `bytes` as 64 lower-case hexadecimal digits.
std::string blake3_hex(std::string_view bytes);

}  // namespace vostrel::hash
