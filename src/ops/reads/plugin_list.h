// "plugin.list": the plugins installed for this user.
#pragma once

#include "json/bound_record.h"
#include "ops/operation.h"

namespace vostrel::ops::reads {

// No fields; the operation never looks at its input.
struct PluginListInput {};
const json::BoundRecord<PluginListInput>& bound_record(std::type_identity<PluginListInput>);

// Read-only. Any input is accepted and ignored, and so is the project.
// Returns every discovered plugin, invalid ones included, as a JSON array of
// {enabled, error?, manifest, valid} sorted by plugin id. Never fails.
class PluginListOp final : public ReadOnlyOperation {
 public:
  std::string_view name() const override { return "plugin.list"; }
  nlohmann::json input_schema() const override;
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
};

}  // namespace vostrel::ops::reads
