// The thread that runs the server's blocking work (tool calls, resource
// listings and reads) while the loop waits for it.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "mcp/error.h"

namespace vostrel::mcp::blocking {

// One long-lived thread, started on first use and joined on destruction, so
// no request pays for creating and tearing down a thread.
class BlockingWorker {
 public:
  // `after_job`, when set, runs on the worker thread once each job has
  // returned and its captures are freed, before its result is handed back.
  explicit BlockingWorker(std::function<void()> after_job = {}) : after_job_(std::move(after_job)) {}
  ~BlockingWorker();
  BlockingWorker(const BlockingWorker&) = delete;
  BlockingWorker& operator=(const BlockingWorker&) = delete;

  using Work = std::function<McpResult<nlohmann::json>()>;

  // Runs `work` on the worker thread and waits for its result. An exception
  // escaping `work` (its text as error::exception_text gives it: "out of
  // memory" for std::bad_alloc), or a thread that cannot be started, is
  // Internal "blocking task panicked: {}". One call at a time.
  McpResult<nlohmann::json> run(Work work);

 private:
  void loop();

  const std::function<void()> after_job_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<Work> job_;                          // set by run, taken by the thread
  std::optional<McpResult<nlohmann::json>> result_;  // set by the thread, taken by run
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace vostrel::mcp::blocking
