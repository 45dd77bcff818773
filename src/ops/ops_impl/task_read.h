// "task.read": one task as the task JSON view, with its path, body and how
// long it has been in its current status.
#pragma once

#include "json/record.h"
#include "ops/operation.h"

namespace vostrel::ops::ops_impl {

// {id: string}.
const json::Record& task_read_input();

class TaskReadOp final : public Operation {
 public:
  std::string_view name() const override { return "task.read"; }
  runner::SideEffectClass side_effect_class() const override {
    return runner::SideEffectClass::ReadOnly;
  }
  nlohmann::json input_schema() const override;
  nlohmann::json output_schema() const override { return any_value_schema(); }
  // {body, kind: "task", metadata, path, seconds_in_status, status_since},
  // read from the file (never the index). A failed status-since lookup
  // gives nulls, not an error.
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
  Result<preview::OperationPreview> preview(const context::OperationContext&,
                                            nlohmann::json) const override {
    return empty_preview();
  }
  Status undo(const context::OperationContext&, std::string_view) const override {
    return no_undo();
  }
};

}  // namespace vostrel::ops::ops_impl
