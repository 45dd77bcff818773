/*
 * Runs submitted jobs on one thread that starts on first use. run and loop pass one job and one
 * result back and forth through job_ and result_, under a single mutex and condition variable. run
 * blocks until loop stores a result, and the destructor sets stopping_, wakes the thread and joins
 * it. Any exception thrown by a job becomes an Internal McpError instead of leaving the thread.
 */
#include "mcp/blocking.h"

#include <exception>
#include <system_error>

#include <fmt/format.h>

#include "error/exception.h"

namespace vostrel::mcp::blocking {

namespace {

error::McpError panicked(std::string_view what) {
  return error::McpError::internal(fmt::format("blocking task panicked: {}", what));
}

McpResult<nlohmann::json> guarded(const BlockingWorker::Work& work) {
  try {
    return work();
  } catch (...) {
    // current_exception inside catch(...) captures an exception of any type for exception_text.
    return std::unexpected(panicked(vostrel::error::exception_text(std::current_exception())));
  }
}

}  // namespace

BlockingWorker::~BlockingWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // joinable is false when run never started the thread, so there is nothing to join.
  if (thread_.joinable()) thread_.join();
}

McpResult<nlohmann::json> BlockingWorker::run(Work work) {
  if (!thread_.joinable()) {
    try {
      // std::thread reports a failure to start as std::system_error, which is turned into the same
      // Internal error a throwing job gives.
      thread_ = std::thread([this] { loop(); });
    } catch (const std::system_error& failure) {
      return std::unexpected(panicked(failure.what()));
    }
  }
  std::unique_lock lock(mutex_);
  job_ = std::move(work);
  wake_.notify_all();
  // Both directions share one condition variable with notify_all, and each waiter's predicate
  // decides which one goes on.
  wake_.wait(lock, [this] { return result_.has_value(); });
  auto result = std::move(*result_);
  // Resetting result_ makes the next run wait for a fresh result.
  result_.reset();
  return result;
}

void BlockingWorker::loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || job_.has_value(); });
    if (stopping_) return;
    Work work = std::move(*job_);
    job_.reset();
    // The mutex is not held while the job runs. It is taken again only to store the result.
    lock.unlock();
    auto result = guarded(work);
    // Its captures (the call's arguments among them) are freed before the
    // caller goes on, so they count as the call's and not the next one's.
    work = nullptr;
    // after_job runs without the lock, after the job's captures are freed.
    if (after_job_) after_job_();
    lock.lock();
    result_ = std::move(result);
    wake_.notify_all();
  }
}

}  // namespace vostrel::mcp::blocking
