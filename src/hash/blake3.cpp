/*
 * Hashes the bytes in a single update with the BLAKE3 C library and renders the 32-byte digest as
 * hexadecimal, high nibble first, so a byte 0x3A becomes "3a".
 */
#include "hash/blake3.h"

#include <blake3.h>

namespace vostrel::hash {

std::string blake3_hex(std::string_view bytes) {
  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  blake3_hasher_update(&hasher, bytes.data(), bytes.size());
  std::uint8_t digest[BLAKE3_OUT_LEN];
  blake3_hasher_finalize(&hasher, digest, BLAKE3_OUT_LEN);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * BLAKE3_OUT_LEN);
  for (std::uint8_t b : digest) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out;
}

}  // namespace vostrel::hash
