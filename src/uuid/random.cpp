/*
 * Fills buffers from getrandom in a loop, since one call may return fewer bytes than asked.
 * random_u64 is built from eight such bytes, taken most significant first.
 */
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "uuid/uuid.h"

namespace vostrel::uuid {

void random_bytes(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      // An interrupted call is retried.
      if (errno == EINTR) continue;
      // Without a random source no identifier or temporary name is safe.
      std::fprintf(stderr, "vostrel: getrandom failed: %s\n", std::strerror(errno));
      std::abort();
    }
    filled += static_cast<std::size_t>(got);
  }
}

std::uint64_t random_u64() {
  std::uint8_t bytes[8];
  random_bytes(bytes);
  std::uint64_t value = 0;
  for (std::uint8_t b : bytes) value = value << 8 | b;
  return value;
}

}  // namespace vostrel::uuid
