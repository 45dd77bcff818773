// How much longer a program takes in a sanitizer build, where each command
// runs several times slower: tests that wait against a deadline stretch it
// by this. Header-only.
#pragma once

namespace vostrel::test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr int kSanitizerSlowdown = 4;
#else
inline constexpr int kSanitizerSlowdown = 1;
#endif

}  // namespace vostrel::test
