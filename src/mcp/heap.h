// The server's memory between requests: what one request used goes back to
// the system before the next request is read.
#pragma once

#include <cstddef>

namespace vostrel::mcp::heap {

// Resident memory that a request may leave behind without a hand-back: a
// hand-back walks the heap and its pages fault in again on reuse, which
// would cost every small request more than its own work.
inline constexpr std::size_t kSlackBytes = std::size_t{16} << 20;

// One per server loop.
class Reclaimer {
 public:
  // Makes the threads of the process allocate from the one main heap, so
  // that what the worker thread frees is handed back like the loop's own (a
  // heap of its own grows in smaller, slower steps); this takes effect only
  // while no thread has had a heap of its own, as when the project opened
  // without rebuilding its index. Whichever heap a thread uses, it keeps at
  // most kSlackBytes free at its top, and blocks of more than 128 KiB get
  // their own mappings, given back as they are freed.
  Reclaimer();

  // Called once a request is answered and its memory freed. When the process
  // holds more than kSlackBytes of resident memory beyond what it held after
  // the last hand-back, hands back to the system what freed allocations leave
  // unused: the heap's free top and every whole free page inside it. Hands
  // back every time when the resident size cannot be read.
  void after_request();

 private:
  std::size_t settled_ = 0;  // resident bytes after the last hand-back
};

}  // namespace vostrel::mcp::heap
