// Standard Base64 (RFC 4648 alphabet, '=' padding), strict on decoding.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace vostrel::base64 {

// `bytes` in the standard alphabet, padded with '=' to a multiple of 4.
std::string encode(std::string_view bytes);
// Refuses characters outside the alphabet, bad padding and non-zero pad bits.
std::expected<std::string, std::string> decode(std::string_view text);

}  // namespace vostrel::base64
