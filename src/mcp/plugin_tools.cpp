/*
 * Links plugin discovery to execution for the tool server. discover flattens each valid plugin's
 * manifest tools into PluginTool records and keeps a disabled plugin's tools with its enabled
 * flag. run hands one record to a fresh StubRunner, acting as the plugin's own actor.
 */
#include "mcp/plugin_tools.h"

#include "mcp/plugin_runner.h"
#include "ops/actor.h"
#include "ops/plugin_permissions.h"
#include "plugins/fs.h"

namespace vostrel::mcp::plugin_tools {

std::vector<PluginTool> discover(const ops::registry::Registry& registry) {
  std::vector<PluginTool> tools;
  for (const auto& entry : plugins::fs::discover(ops::plugin_permissions::lookup(registry))) {
    if (!entry.valid) continue;
    for (const auto& tool : entry.manifest.mcp_tools) {
      tools.push_back({entry.manifest.id, tool.name, tool.description, tool.input_schema, entry.enabled});
    }
  }
  return tools;
}

std::expected<nlohmann::json, std::string> run(const PluginTool& tool, const nlohmann::json& arguments) {
  auto answer = plugin_runner::StubRunner().run_mcp_tool(tool.plugin_id, tool.name, arguments,
                                                         ops::actor::Actor::plugin(tool.plugin_id));
  // Only the error's message text is passed on; the PluginError itself is dropped.
  if (!answer) return std::unexpected(answer.error().message());
  return std::move(*answer);
}

}  // namespace vostrel::mcp::plugin_tools
