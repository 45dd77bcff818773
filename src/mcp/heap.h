// The server's memory between requests: what one request used goes back to
// the system before the next request is read.
#pragma once

#include <cstddef>

namespace vostrel::mcp::heap {

// Resident memory that a request may leave behind without a hand-back: a
// hand-back walks the heap and its pages fault in again on reuse, which
// would cost every small request more than its own work.
inline constexpr std::size_t kSlackBytes = std::size_t{16} << 20;

// One per server.
class Reclaimer {
 public:
  // Makes every heap of the process (threads keep heaps of their own, so
  // that parallel work never waits on one heap's lock) keep at most
  // kSlackBytes free at its top, and gives blocks of more than 128 KiB their
  // own mappings, handed back as they are freed.
  Reclaimer();

  // Called once a stage of a request is done and what it used is freed: the
  // worker's job, then the writing of the reply. When the process holds more
  // than kSlackBytes of resident memory beyond its mark, hands back to the
  // system what freed allocations leave unused (every heap's whole free
  // pages, and the main heap's free top) and marks what it holds then;
  // otherwise lowers the mark to what it holds, when less. Hands back every
  // time when the resident size cannot be read. Calls may come from several
  // threads, one after the other, never at once.
  void after_stage();

 private:
  std::size_t mark_ = 0;  // resident bytes after the last hand-back, or the least seen since
};

}  // namespace vostrel::mcp::heap
