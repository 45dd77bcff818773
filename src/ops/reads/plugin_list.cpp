/*
 * Implements the "plugin.list" read. The input record has no fields. execute encodes every plugin
 * that filesystem discovery returns into a JSON array, in the order discovery gives them.
 * Discovery is checked against the default registry's permission table, not the table of the
 * registry running the call.
 */
#include "ops/reads/plugin_list.h"

#include "json/schema.h"
#include "ops/plugin_permissions.h"
#include "plugins/fs.h"

namespace vostrel::ops::reads {

const json::BoundRecord<PluginListInput>& bound_record(std::type_identity<PluginListInput>) {
  // The record is a function-local static: it is built on the first call, and every later call
  // returns the same object.
  static const auto r = json::BoundRecord<PluginListInput>("PluginListInput");
  return r;
}

nlohmann::json PluginListOp::input_schema() const {
  return json::schema_document(json::record_of<PluginListInput>());
}

Result<nlohmann::json> PluginListOp::execute(const context::OperationContext& /*ctx*/,
                                             nlohmann::json /*input*/, AuditWriter& /*audit*/) const {
  nlohmann::json out = nlohmann::json::array();
  // Permissions are checked against the built-in operations, whichever
  // registry runs this one.
  const auto ops = plugin_permissions::lookup(registry::default_registry());
  for (const auto& entry : plugins::fs::discover(ops)) out.push_back(json::encode(entry));
  return out;
}

}  // namespace vostrel::ops::reads
