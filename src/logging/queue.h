// The bounded line queue between emitting threads and the file writer.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

namespace vostrel::logging {

class LineQueue {
 public:
  explicit LineQueue(std::size_t capacity) : capacity_(capacity) {}

  // Adds `line` unless the queue is full; never waits. False when dropped.
  bool try_push(std::string line);

  // Waits until a line is queued and takes it.
  std::string pop();

 private:
  std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::string> lines_;
};

}  // namespace vostrel::logging
