#include "logging/queue.h"

namespace vostrel::logging {

bool LineQueue::try_push(std::string line) {
  {
    std::lock_guard lock(mutex_);
    if (lines_.size() >= capacity_) return false;
    lines_.push_back(std::move(line));
  }
  ready_.notify_one();
  return true;
}

std::string LineQueue::pop() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [this] { return !lines_.empty(); });
  std::string line = std::move(lines_.front());
  lines_.pop_front();
  return line;
}

}  // namespace vostrel::logging
