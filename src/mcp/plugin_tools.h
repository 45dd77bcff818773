// The tools that installed plugins contribute, as the tool listing and tool
// calls see them.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ops/registry.h"

namespace vostrel::mcp::plugin_tools {

// One tool of one valid plugin.
struct PluginTool {
  std::string plugin_id;
  std::string name;
  std::string description;
  std::optional<nlohmann::json> input_schema;  // as the manifest declares it
  bool enabled = true;                         // false: the plugin is switched off
};

// The tools of every valid installed plugin (permissions checked against
// `registry`), plugins in discovery order and each plugin's tools in its
// manifest's order; invalid plugins never appear.
std::vector<PluginTool> discover(const ops::registry::Registry& registry);

// Runs `tool` with `arguments` as the plugin's own actor: the runner's JSON
// answer or its error text. Plugins never run in this version: every call
// fails with "plugin runner not active in v1 (plugin {}, tool {})".
std::expected<nlohmann::json, std::string> run(const PluginTool& tool, const nlohmann::json& arguments);

}  // namespace vostrel::mcp::plugin_tools
