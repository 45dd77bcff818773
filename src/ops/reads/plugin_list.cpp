#include "ops/reads/plugin_list.h"

#include "json/schema.h"
#include "plugins/fs.h"

namespace vostrel::ops::reads {

const json::BoundRecord<PluginListInput>& bound_record(std::type_identity<PluginListInput>) {
  static const auto r = json::BoundRecord<PluginListInput>("PluginListInput");
  return r;
}

nlohmann::json PluginListOp::input_schema() const {
  return json::schema_document(json::record_of<PluginListInput>());
}

Result<nlohmann::json> PluginListOp::execute(const context::OperationContext& /*ctx*/, nlohmann::json /*input*/,
                                             AuditWriter& /*audit*/) const {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& entry : plugins::fs::discover()) out.push_back(json::encode(entry));
  return out;
}

}  // namespace vostrel::ops::reads
