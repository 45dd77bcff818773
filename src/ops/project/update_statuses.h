// "project.update_statuses": replaces the project's status workflow.
#pragma once

#include <string_view>

#include "ops/operation.h"

namespace vostrel::ops::project_settings {

class ProjectUpdateStatusesOp final : public Operation {
 public:
  std::string_view name() const override { return "project.update_statuses"; }
  runner::SideEffectClass side_effect_class() const override { return runner::SideEffectClass::Mutating; }
  nlohmann::json input_schema() const override;
  nlohmann::json output_schema() const override { return any_value_schema(); }
  // Validates, refuses to drop a status that indexed tasks still carry
  // (INTERNAL "cannot delete status `{id}`: {n} task(s) still use it — move
  // them to another status first", nothing written), then saves project.json
  // (loaded afresh). Output {count}. Undo record: the stored list before.
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
  // Validates (the index is not consulted); one "update" change of
  // project.json, after "{n} statuses".
  Result<preview::OperationPreview> preview(const context::OperationContext& ctx,
                                            nlohmann::json input) const override;
  // Saves the earlier list back, unchecked (empty: the built-in workflow).
  Status undo(const context::OperationContext& ctx, std::string_view undo_data) const override;
};

}  // namespace vostrel::ops::project_settings
