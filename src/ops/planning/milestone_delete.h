// "milestone.delete": removes a milestone file and its index rows.
#pragma once

#include <string>

#include "json/bound_record.h"
#include "ops/operation.h"

namespace vostrel::ops::planning {

struct MilestoneDeleteInput {
  std::string id;
};
const json::BoundRecord<MilestoneDeleteInput>& bound_record(std::type_identity<MilestoneDeleteInput>);

class MilestoneDeleteOp final : public Operation {
 public:
  std::string_view name() const override { return "milestone.delete"; }
  runner::SideEffectClass side_effect_class() const override {
    return runner::SideEffectClass::Mutating;
  }
  nlohmann::json input_schema() const override;
  nlohmann::json output_schema() const override { return any_value_schema(); }
  // Output {id, path}; no task is read or counted.
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
  // One "delete" change with the file's current text.
  Result<preview::OperationPreview> preview(const context::OperationContext& ctx,
                                            nlohmann::json input) const override;
  // Writes the prior text back and re-indexes it.
  Status undo(const context::OperationContext& ctx, std::string_view undo_data) const override;
};

}  // namespace vostrel::ops::planning
