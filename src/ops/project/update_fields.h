// "project.update_fields": replaces the project's custom-field list.
#pragma once

#include <string_view>

#include "ops/operation.h"

namespace vostrel::ops::project_settings {

class ProjectUpdateFieldsOp final : public Operation {
 public:
  std::string_view name() const override { return "project.update_fields"; }
  runner::SideEffectClass side_effect_class() const override { return runner::SideEffectClass::Mutating; }
  nlohmann::json input_schema() const override;
  nlohmann::json output_schema() const override { return any_value_schema(); }
  // Validates, then saves project.json (loaded afresh) with the list as
  // given. Output {count}. Undo record: the fields before.
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
  // Validates; one "update" change of project.json, after "{n} fields".
  Result<preview::OperationPreview> preview(const context::OperationContext& ctx,
                                            nlohmann::json input) const override;
  // Saves the earlier list back, unvalidated.
  Status undo(const context::OperationContext& ctx, std::string_view undo_data) const override;
};

}  // namespace vostrel::ops::project_settings
