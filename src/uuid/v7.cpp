#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "timestamp/timestamp.h"
#include "uuid/uuid.h"

namespace vostrel::uuid {

namespace {

constexpr std::uint64_t kLowMask = (std::uint64_t{1} << 62) - 1;  // rand_b: 62 bits
constexpr std::uint16_t kHighMax = 0xFFF;                         // rand_a: 12 bits

// The last id's parts. The 74 bits after the version and variant (12 high,
// 62 low) are one counter: fresh random each millisecond, with its top bit
// clear so it can be raised many times, and raised by one within the same
// millisecond (or when the clock steps back).
struct State {
  std::mutex mutex;
  std::uint64_t millis = 0;
  std::uint16_t high = 0;
  std::uint64_t low = 0;
  pid_t pid = 0;  // a forked child draws its own random bits
};

State& state() {
  static State s;
  return s;
}

void reseed(State& s) {
  const std::uint64_t r = random_u64();
  s.high = static_cast<std::uint16_t>(random_u64() & (kHighMax >> 1));
  s.low = r & kLowMask;
}

std::uint64_t current_millis() {
  const auto since_epoch = timestamp::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  if (ms < 0) return 0;
  return static_cast<std::uint64_t>(ms) & ((std::uint64_t{1} << 48) - 1);
}

}  // namespace

Uuid new_v7() {
  const std::uint64_t now_ms = current_millis();
  const pid_t pid = getpid();
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (now_ms > s.millis || pid != s.pid) {
    s.millis = std::max(now_ms, s.millis);
    s.pid = pid;
    reseed(s);
  } else if (s.low < kLowMask) {
    ++s.low;
  } else if (s.high < kHighMax) {
    s.low = 0;
    ++s.high;
  } else {
    // Counter exhausted: borrow the next millisecond.
    ++s.millis;
    reseed(s);
  }

  Uuid id;
  for (int i = 0; i < 6; ++i) id.bytes[i] = static_cast<std::uint8_t>(s.millis >> (40 - 8 * i));
  id.bytes[6] = static_cast<std::uint8_t>(0x70 | s.high >> 8);
  id.bytes[7] = static_cast<std::uint8_t>(s.high);
  id.bytes[8] = static_cast<std::uint8_t>(0x80 | (s.low >> 56 & 0x3F));
  for (int i = 9; i < 16; ++i) id.bytes[i] = static_cast<std::uint8_t>(s.low >> (8 * (15 - i)));
  return id;
}

}  // namespace vostrel::uuid
