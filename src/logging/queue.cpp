/*
 * Passes lines from many emitting threads to a single taker under one mutex. handling_ stays true
 * from pop until done, so wait_until_empty does not report empty while the last line taken is
 * still being written.
 */
#include "logging/queue.h"

namespace vostrel::logging {

bool LineQueue::try_push(std::string line) {
  {
    std::lock_guard lock(mutex_);
    if (lines_.size() >= capacity_) return false;
    lines_.push_back(std::move(line));
  }
  // Notifying after the lock is released means the woken taker does not at once block on the
  // mutex.
  ready_.notify_one();
  return true;
}

std::string LineQueue::pop() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [this] { return !lines_.empty(); });
  std::string line = std::move(lines_.front());
  lines_.pop_front();
  handling_ = true;
  return line;
}

void LineQueue::done() {
  {
    std::lock_guard lock(mutex_);
    handling_ = false;
  }
  // notify_all wakes every waiting flush, not just one.
  emptied_.notify_all();
}

bool LineQueue::wait_until_empty(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The predicate is checked again on each wake-up. When the timeout passes, its current value is
  // returned.
  return emptied_.wait_for(lock, timeout, [this] { return lines_.empty() && !handling_; });
}

}  // namespace vostrel::logging
