// Running plugin tools for the tool server. Plugins cannot run in this
// version: the only runner refuses every call, and nothing from a plugin is
// ever loaded or executed.
#pragma once

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "ops/actor.h"
#include "plugins/error.h"

namespace vostrel::mcp::plugin_runner {

using plugins::error::PluginError;

class PluginRunner {
 public:
  virtual ~PluginRunner() = default;
  // Runs `tool` of plugin `plugin_id` with `arguments` on behalf of `actor`;
  // the tool's JSON result or a PluginError.
  virtual std::expected<nlohmann::json, PluginError> run_mcp_tool(const std::string& plugin_id,
                                                                  const std::string& tool,
                                                                  nlohmann::json arguments,
                                                                  ops::actor::Actor actor) const = 0;
};

// Refuses every call with "plugin runner not active in v1 (plugin {plugin},
// tool {tool})"; the arguments and the actor are dropped unseen.
class StubRunner final : public PluginRunner {
 public:
  std::expected<nlohmann::json, PluginError> run_mcp_tool(const std::string& plugin_id,
                                                          const std::string& tool, nlohmann::json arguments,
                                                          ops::actor::Actor actor) const override;
};

}  // namespace vostrel::mcp::plugin_runner
