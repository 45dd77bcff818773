/*
 * Implements the only runner, which answers every tool call with runner_inactive, naming the
 * plugin id and the tool; nothing is executed.
 */
#include "mcp/plugin_runner.h"

namespace vostrel::mcp::plugin_runner {

std::expected<nlohmann::json, PluginError> StubRunner::run_mcp_tool(const std::string& plugin_id,
                                                                    const std::string& tool,
                                                                    nlohmann::json /*arguments*/,
                                                                    ops::actor::Actor /*actor*/) const {
  return std::unexpected(PluginError::runner_inactive(plugin_id, tool));
}

}  // namespace vostrel::mcp::plugin_runner
