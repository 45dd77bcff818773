// "epic.delete": removes an epic file and its index rows, and reports how
// many tasks still name the epic (they are not changed).
#pragma once

#include <string>

#include "json/bound_record.h"
#include "ops/operation.h"

namespace vostrel::ops::planning {

struct EpicDeleteInput {
  std::string id;
};
const json::BoundRecord<EpicDeleteInput>& bound_record(std::type_identity<EpicDeleteInput>);

class EpicDeleteOp final : public Operation {
 public:
  std::string_view name() const override { return "epic.delete"; }
  runner::SideEffectClass side_effect_class() const override {
    return runner::SideEffectClass::Mutating;
  }
  nlohmann::json input_schema() const override;
  nlohmann::json output_schema() const override { return any_value_schema(); }
  // Output {affected_task_count, id, path}: the count of indexed tasks whose
  // `epic` is exactly the deleted epic's name (0 when its file did not parse).
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
  // One "delete" change with the file's current text.
  Result<preview::OperationPreview> preview(const context::OperationContext& ctx,
                                            nlohmann::json input) const override;
  // Writes the prior text back and re-indexes it.
  Status undo(const context::OperationContext& ctx, std::string_view undo_data) const override;
};

}  // namespace vostrel::ops::planning
