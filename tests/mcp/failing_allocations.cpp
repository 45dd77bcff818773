// Replaces the program's operator new and delete with malloc and free,
// failing as FailingAllocations says.
#include "mcp/failing_allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace vostrel::test {
namespace {

std::atomic<std::size_t> failing_from{0};  // 0: nothing fails
std::atomic<bool> failing_everywhere{false};
thread_local bool failing_here = false;

bool fails(std::size_t bytes) {
  const std::size_t from = failing_from.load(std::memory_order_relaxed);
  return from != 0 && bytes >= from && (failing_everywhere.load(std::memory_order_relaxed) || failing_here);
}

}  // namespace

FailingAllocations::FailingAllocations(std::size_t bytes, FailingOn on) {
  failing_everywhere = on == FailingOn::EveryThread;
  failing_here = on == FailingOn::ThisThread;
  failing_from = bytes;
}

FailingAllocations::~FailingAllocations() {
  failing_from = 0;
  failing_everywhere = false;
  failing_here = false;
}

}  // namespace vostrel::test

namespace {

void* allocate(std::size_t bytes) {
  if (vostrel::test::fails(bytes)) throw std::bad_alloc();
  if (void* memory = std::malloc(bytes == 0 ? 1 : bytes)) return memory;
  throw std::bad_alloc();
}

void* allocate_or_null(std::size_t bytes) noexcept {
  if (vostrel::test::fails(bytes)) return nullptr;
  return std::malloc(bytes == 0 ? 1 : bytes);
}

}  // namespace

// Every form that is not over-aligned, so that no block is taken from one
// allocator and handed back to another (as a sanitizer's would be).
void* operator new(std::size_t bytes) { return allocate(bytes); }
void* operator new[](std::size_t bytes) { return allocate(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return allocate_or_null(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return allocate_or_null(bytes); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
