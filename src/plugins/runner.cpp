/*
 * Refuses every plugin tool call: the stub runner ignores the arguments and the actor, and answers
 * with a RunnerInactive error naming the plugin and the tool.
 */
#include "plugins/runner.h"

namespace vostrel::plugins::runner {

std::expected<nlohmann::json, error::PluginError> StubRunner::run_mcp_tool(const std::string& plugin_id,
                                                                           const std::string& tool,
                                                                           nlohmann::json /*arguments*/,
                                                                           ops::actor::Actor /*actor*/) const {
  return std::unexpected(error::PluginError::runner_inactive(plugin_id, tool));
}

}  // namespace vostrel::plugins::runner
