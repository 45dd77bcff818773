// BLAKE3 digests as 64 lower-case hexadecimal characters.
#pragma once

#include <string>
#include <string_view>

namespace vostrel::hash {

std::string blake3_hex(std::string_view bytes);

}  // namespace vostrel::hash
