#include "mcp/plugin_tools.h"

#include <fmt/format.h>

namespace vostrel::mcp::plugin_tools {

std::vector<PluginTool> discover() { return {}; }

std::expected<nlohmann::json, std::string> run(const PluginTool& tool, const nlohmann::json&) {
  return std::unexpected(
      fmt::format("plugin runner not active in v1 (plugin {}, tool {})", tool.plugin_id, tool.name));
}

}  // namespace vostrel::mcp::plugin_tools
