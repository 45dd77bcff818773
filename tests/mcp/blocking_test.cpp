#include "mcp/blocking.h"

#include <new>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace vostrel::mcp::blocking {
namespace {

TEST(BlockingWorker, RunsEachPieceOffTheCallingThreadAndAnswersFailures) {
  BlockingWorker worker;
  const auto caller = std::this_thread::get_id();
  for (int i = 0; i < 3; ++i) {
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
  EXPECT_EQ(thrown.error().code(), -32603);
  EXPECT_EQ(thrown.error().message(), "internal error: blocking task panicked: boom");
  auto exhausted = worker.run([]() -> McpResult<nlohmann::json> { throw std::bad_alloc(); });
  ASSERT_FALSE(exhausted);
  EXPECT_EQ(exhausted.error().message(), "internal error: blocking task panicked: out of memory");

  // The worker goes on after a failure.
  auto after = worker.run([]() -> McpResult<nlohmann::json> { return nlohmann::json::object(); });
  ASSERT_TRUE(after);
}

}  // namespace
}  // namespace vostrel::mcp::blocking
