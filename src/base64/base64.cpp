/*
 * Encodes bytes to standard Base64 and decodes it strictly. Encoding packs each 3 input bytes into
 * a 24-bit number and emits four 6-bit symbols, padding a 1- or 2-byte tail with '='. Decoding
 * looks each symbol up in kValues, gathers 6 bits at a time and flushes 3 bytes per 4 symbols. It
 * handles the padded last group apart and refuses any text that would be a second spelling of the
 * same bytes.
 */
#include "base64/base64.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>

namespace vostrel::base64 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Reverse lookup: -1 for every byte outside the alphabet, '=' included, so a single table test
// rejects both.
constexpr std::array<std::int8_t, 256> make_values() {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return values;
}
constexpr std::array<std::int8_t, 256> kValues = make_values();

// The byte as a reader can see it: `x` when printable ASCII, else 0xNN.
std::string show(char c) {
  const auto byte = static_cast<unsigned char>(c);
  // Space, control bytes, DEL and bytes above 0x7F are shown as hex.
  if (byte > 0x20 && byte < 0x7F) return fmt::format("`{}`", c);
  return fmt::format("0x{:02X}", byte);
}

}  // namespace

std::string encode(std::string_view bytes) {
  std::string out;
  // The output size is ceil(n/3)*4: 5 bytes give 8 symbols.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += kAlphabet[n >> 6 & 63];
    out += kAlphabet[n & 63];
  }
  const std::size_t left = bytes.size() - i;
  if (left > 0) {
    // One leftover byte gives two symbols and "=="; two leftover bytes give three symbols and "=".
    const std::uint32_t n = at(i) << 16 | (left == 2 ? at(i + 1) << 8 : 0);
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += left == 2 ? kAlphabet[n >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

std::expected<std::string, std::string> decode(std::string_view text) {
  // The length check comes first, so "abc" fails here before any symbol is examined.
  if (text.size() % 4 != 0) {
    return std::unexpected(fmt::format("invalid length {}: expected a multiple of 4", text.size()));
  }
  // Padding: at most two '=' and only at the very end.
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  const std::string_view data = text.substr(0, text.size() - padding);

  std::string out;
  out.reserve(data.size() / 4 * 3 + 2);
  std::uint32_t bits = 0;
  int count = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const std::int8_t value = kValues[static_cast<unsigned char>(data[i])];
    if (value < 0) {
      if (data[i] == '=') return std::unexpected(fmt::format("invalid padding at offset {}", i));
      return std::unexpected(fmt::format("invalid symbol {} at offset {}", show(data[i]), i));
    }
    bits = bits << 6 | static_cast<std::uint32_t>(value);
    if (++count == 4) {
      out += static_cast<char>(bits >> 16);
      out += static_cast<char>(bits >> 8);
      out += static_cast<char>(bits);
      bits = 0;
      count = 0;
    }
  }
  // count is now 4 - padding: 18 bits hold 2 bytes plus 2 unused bits, and 12 bits hold 1 byte
  // plus 4 unused bits. For "QQ==", bits = 16<<6|16 = 1040, its low 4 bits are 0 and the output is
  // one byte 65. "QR==" gives 1041 and is refused.
  if (padding > 0) {
    // The last symbol's unused bits must be zero, so each text has one decoding.
    const std::size_t last = data.size() - 1;
    const std::uint32_t unused = padding == 1 ? bits & 0x3 : bits & 0xF;
    if (unused != 0) {
      return std::unexpected(fmt::format("invalid last symbol {} at offset {}: unused bits are not zero",
                                         show(data[last]), last));
    }
    if (padding == 1) {
      // The char casts keep the low 8 bits of each shifted value.
      out += static_cast<char>(bits >> 10);
      out += static_cast<char>(bits >> 2);
    } else {
      out += static_cast<char>(bits >> 4);
    }
  }
  return out;
}

}  // namespace vostrel::base64
