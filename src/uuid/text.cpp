/*
 * Parses UUID text in three steps. parse strips a "urn:uuid:" prefix or surrounding braces,
 * invalid_character rejects any scalar other than a hex digit or '-', and then either the bare
 * 32-digit form or parse_hyphenated turns the digits into bytes through from_hex. to_string writes
 * the bytes back as lower-case 8-4-4-4-12.
 */
#include <fmt/format.h>

#include <optional>
#include <vector>

#include "unicode/unicode.h"
#include "uuid/uuid.h"

namespace vostrel::uuid {

namespace {

constexpr std::string_view kUrnPrefix = "urn:uuid:";
constexpr std::size_t kGroupLengths[] = {8, 4, 4, 4, 12};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The first character that is neither a hex digit nor '-', named with its
// 1-based position in the whole input (`offset` characters precede `body`).
std::optional<std::string> invalid_character(std::string_view body, std::size_t offset) {
  std::size_t pos = 0;
  // Positions count decoded scalars, not bytes, so "{é}" reports `é` at 2 even though é takes two
  // bytes.
  for (std::size_t index = 1; pos < body.size(); ++index) {
    const char32_t scalar = unicode::decode_next(body, pos);
    if (scalar == '-' || (scalar < 0x80 && hex_value(static_cast<char>(scalar)) >= 0)) continue;
    std::string shown;
    unicode::append_utf8(shown, scalar);
    return fmt::format(
        "invalid character: expected an optional prefix of `urn:uuid:` followed by "
        "[0-9a-fA-F-], found `{}` at {}",
        shown, offset + index);
  }
  return std::nullopt;
}

// 32 hex digits (already checked to be hex) into bytes.
Uuid from_hex(std::string_view digits) {
  Uuid id;
  for (std::size_t i = 0; i < 16; ++i) {
    // Each byte is the high digit shifted left by four, or'ed with the low digit: "a5" gives 0xA5.
    id.bytes[i] = static_cast<std::uint8_t>(hex_value(digits[2 * i]) << 4 | hex_value(digits[2 * i + 1]));
  }
  return id;
}

// The 8-4-4-4-12 form, or the message naming what is wrong with its groups.
std::expected<Uuid, std::string> parse_hyphenated(std::string_view body) {
  std::vector<std::string_view> groups;
  for (std::size_t start = 0;;) {
    const std::size_t dash = body.find('-', start);
    // For the last group dash is npos and substr clamps the count, so that group runs to the end:
    // "a--b" splits into "a", "" and "b".
    groups.push_back(body.substr(start, dash - start));
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  if (groups.size() != 5) {
    return std::unexpected(fmt::format("invalid group count: expected 5, found {}", groups.size()));
  }
  std::string digits;
  for (std::size_t g = 0; g < 5; ++g) {
    if (groups[g].size() != kGroupLengths[g]) {
      return std::unexpected(fmt::format("invalid group length in group {}: expected {}, found {}", g + 1,
                                         kGroupLengths[g], groups[g].size()));
    }
    digits += groups[g];
  }
  return from_hex(digits);
}

}  // namespace

std::expected<Uuid, std::string> parse(std::string_view text) {
  std::string_view body = text;
  std::size_t offset = 0;
  bool wrapped = false;
  // The prefix is tested before the braces, so "urn:uuid:{...}" keeps its braces and fails as an
  // invalid character at position 10.
  if (body.starts_with(kUrnPrefix)) {
    body.remove_prefix(kUrnPrefix.size());
    offset = kUrnPrefix.size();
    wrapped = true;
  } else if (body.size() >= 2 && body.front() == '{' && body.back() == '}') {
    body = body.substr(1, body.size() - 2);
    offset = 1;
    wrapped = true;
  }
  if (auto message = invalid_character(body, offset)) return std::unexpected(*message);
  // Only the bare form may leave out the hyphens.
  if (!wrapped && body.find('-') == std::string_view::npos) {
    if (body.size() != 32) {
      return std::unexpected(
          fmt::format("invalid length: expected length 32 for simple format, found {}", body.size()));
    }
    return from_hex(body);
  }
  return parse_hyphenated(body);
}

std::string to_string(const Uuid& id) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < 16; ++i) {
    // A hyphen before bytes 4, 6, 8 and 10 gives groups of 8, 4, 4, 4 and 12 hex digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kDigits[id.bytes[i] >> 4];
    out += kDigits[id.bytes[i] & 0xF];
  }
  return out;
}

}  // namespace vostrel::uuid
