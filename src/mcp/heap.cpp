#include "mcp/heap.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <optional>

namespace vostrel::mcp::heap {

namespace {

// The process's resident memory in bytes (the second number of
// /proc/self/statm, in pages), or nothing when it cannot be read.
std::optional<std::size_t> resident_bytes() {
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char text[256];
  const ssize_t got = ::read(fd, text, sizeof text);
  ::close(fd);
  if (got <= 0) return std::nullopt;
  const char* begin = text;
  const char* end = text + got;
  const char* space = std::find(begin, end, ' ');
  if (space == end) return std::nullopt;
  std::size_t pages = 0;
  if (std::from_chars(space + 1, end, pages).ec != std::errc()) return std::nullopt;
  return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace

Reclaimer::Reclaimer() : mark_(resident_bytes().value_or(0)) {
  // Set, these two no longer follow the largest block freed so far (up to
  // 32 MiB mapped apart, twice that kept at a heap's top).
  ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(kSlackBytes));
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

void Reclaimer::after_stage() {
  const auto resident = resident_bytes();
  if (resident && *resident <= mark_ + kSlackBytes) {
    // A reply handed back as it was freed must not raise what the next
    // request is measured against.
    mark_ = std::min(mark_, *resident);
    return;
  }
  ::malloc_trim(0);
  mark_ = resident_bytes().value_or(0);
}

}  // namespace vostrel::mcp::heap
