// UUIDs: parsing of the four standard text forms, lower-case hyphenated
// formatting, and monotonic version 7 generation.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace vostrel::uuid {

struct Uuid {
  std::array<std::uint8_t, 16> bytes{};
  auto operator<=>(const Uuid&) const = default;
};

// Accepts 32 hex digits, 8-4-4-4-12, that form in braces, or after
// "urn:uuid:"; hex digits in either case. On failure, the parser's message.
std::expected<Uuid, std::string> parse(std::string_view text);

// Lower-case hyphenated 8-4-4-4-12 form.
std::string to_string(const Uuid& id);

// A new version 7 UUID. Ids made by one process never decrease, also within
// one millisecond (a counter in the random bits carries the order).
Uuid new_v7();

// `out.size()` bytes from the operating system's cryptographic random
// source. Ends the process if the source is unavailable, which on Linux
// only happens on kernels too old to run this program.
void random_bytes(std::span<std::uint8_t> out);

// A 64-bit number from the same source.
std::uint64_t random_u64();

}  // namespace vostrel::uuid
