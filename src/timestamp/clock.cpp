#include <mutex>
#include <utility>

#include "timestamp/timestamp.h"

namespace vostrel::timestamp {

namespace {

// The replaced clock, empty while the system clock is in use. Guarded so a
// test that swaps it never races a worker thread reading it.
std::mutex clock_mutex;
std::function<Timestamp()> clock_override;

}  // namespace

Timestamp now() {
  std::function<Timestamp()> clock;
  {
    std::lock_guard lock(clock_mutex);
    clock = clock_override;
  }
  if (clock) return clock();
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

ScopedClock::ScopedClock(std::function<Timestamp()> clock) {
  std::lock_guard lock(clock_mutex);
  previous_ = std::exchange(clock_override, std::move(clock));
}

ScopedClock::~ScopedClock() {
  std::lock_guard lock(clock_mutex);
  clock_override = std::move(previous_);
}

}  // namespace vostrel::timestamp
