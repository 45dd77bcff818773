// The bounded line queue between emitting threads and the file writer.
#pragma once

#include <chrono>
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

  // Waits until a line is queued and takes it. The one taker calls done()
  // once it has handled the line.
  std::string pop();

  // Marks the line taken last as handled.
  void done();

  // Waits until no line is queued or being handled, at most `timeout`.
  // False when the time ran out first.
  bool wait_until_empty(std::chrono::milliseconds timeout);

 private:
  std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable emptied_;
  std::deque<std::string> lines_;
  bool handling_ = false;
};

}  // namespace vostrel::logging
