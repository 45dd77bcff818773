// Memory that runs out on purpose, inside the test program: while a
// FailingAllocations lives, every allocation through operator new of at
// least a given size fails with std::bad_alloc, as it does when the process
// has no more memory to give; on every thread, or on the creating thread
// only, to choose which thread of the server runs out.
#pragma once

#include <cstddef>

namespace vostrel::test {

enum class FailingOn { EveryThread, ThisThread };

class FailingAllocations {
 public:
  // Starts failing the allocations of at least `bytes` on the threads `on`
  // names. One at a time.
  FailingAllocations(std::size_t bytes, FailingOn on);
  // Allocations succeed again.
  ~FailingAllocations();
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;
};

}  // namespace vostrel::test
