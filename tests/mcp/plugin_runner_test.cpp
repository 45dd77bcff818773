/*
 * Checks that StubRunner, called through a PluginRunner reference, refuses a tool call with
 * RunnerInactive and a message naming the plugin and the tool.
 */
#include "mcp/plugin_runner.h"

#include <gtest/gtest.h>

namespace vostrel::mcp::plugin_runner {
namespace {

TEST(StubRunner, RefusesEveryCall) {
  StubRunner stub;
  const PluginRunner& r = stub;
  auto result = r.run_mcp_tool("demo", "go", nlohmann::json{{"x", 1}}, ops::actor::Actor::plugin("demo"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), PluginError::Kind::RunnerInactive);
  EXPECT_EQ(result.error().message(), "plugin runner not active in v1 (plugin demo, tool go)");
}

}  // namespace
}  // namespace vostrel::mcp::plugin_runner
