/*
 * Checks BlockingWorker from the caller's side: each run executes its callable on another thread
 * and returns the callable's McpResult. A thrown exception comes back as an internal error, and
 * the worker keeps serving afterwards. A hook given to the constructor runs on the worker after
 * each job, once that job's captures are destroyed and before run returns.
 */
#include "mcp/blocking.h"

#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vostrel::mcp::blocking {
namespace {

TEST(BlockingWorker, RunsEachPieceOffTheCallingThreadAndAnswersFailures) {
  BlockingWorker worker;
  const auto caller = std::this_thread::get_id();
  for (int i = 0; i < 3; ++i) {
    // The job reports whether its thread differs from the caller's, so true on each of the three
    // runs shows that none ran inline.
    auto answer = worker.run(
        [&]() -> McpResult<nlohmann::json> { return nlohmann::json(std::this_thread::get_id() != caller); });
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, true);
  }
  auto refused = worker.run([]() -> McpResult<nlohmann::json> {
    return std::unexpected(error::McpError::invalid_params("missing `uri`"));
  });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "invalid params: missing `uri`");

  auto thrown = worker.run([]() -> McpResult<nlohmann::json> { throw std::runtime_error("boom"); });
  ASSERT_FALSE(thrown);
  // -32603 is the JSON-RPC internal error code, and the message carries the exception's what()
  // text after a fixed prefix.
  EXPECT_EQ(thrown.error().code(), -32603);
  EXPECT_EQ(thrown.error().message(), "internal error: blocking task panicked: boom");
  // std::bad_alloc is expected as "out of memory", not as its what() text.
  auto exhausted = worker.run([]() -> McpResult<nlohmann::json> { throw std::bad_alloc(); });
  ASSERT_FALSE(exhausted);
  EXPECT_EQ(exhausted.error().message(), "internal error: blocking task panicked: out of memory");

  // The worker goes on after a failure.
  auto after = worker.run([]() -> McpResult<nlohmann::json> { return nlohmann::json::object(); });
  ASSERT_TRUE(after);
}

// What a job used is handed back before its result is: the hook runs on the
// worker thread once the job's captures are gone, and before run returns.
TEST(BlockingWorker, RunsItsAfterJobHookOnTheWorkerOnceTheJobIsFreed) {
  std::vector<std::string> seen;
  std::thread::id hook_thread;
  std::weak_ptr<int> capture;
  BlockingWorker worker([&] {
    hook_thread = std::this_thread::get_id();
    seen.push_back(capture.expired() ? "hook after the job was freed" : "hook while the job lived");
  });
  for (int i = 0; i < 2; ++i) {
    auto held = std::make_shared<int>(i);
    capture = held;
    // held is moved in, so the job owns the only strong reference and capture expires only once
    // the lambda itself is destroyed.
    auto answer = worker.run([held = std::move(held), &seen]() -> McpResult<nlohmann::json> {
      seen.push_back("job");
      return nlohmann::json(*held);
    });
    seen.push_back("result");
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, i);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"job", "hook after the job was freed", "result", "job",
                                            "hook after the job was freed", "result"}));
  EXPECT_NE(hook_thread, std::this_thread::get_id());
}

}  // namespace
}  // namespace vostrel::mcp::blocking
