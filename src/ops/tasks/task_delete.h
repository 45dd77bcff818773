// "task.delete": removes one task file and its index rows.
#pragma once

#include <filesystem>
#include <string_view>

#include <string>

#include "json/bound_record.h"
#include "ops/operation.h"
#include "ops/undo_guard.h"

namespace vostrel::ops::tasks {

// The task's identifier, checked by the operation (INTERNAL "invalid id: …").
struct TaskDeleteInput {
  std::string id;
};
const json::BoundRecord<TaskDeleteInput>& bound_record(std::type_identity<TaskDeleteInput>);

// The undo of a deletion: reads UndoDelete, confines its path to the root
// and `folder` (Tasks or Docs), makes that folder when missing
// (make_undo_folder), writes `before` back through the atomic write
// (replacing a file there) and re-indexes it as a task (Tasks) or a
// document (Docs).
Status restore_deleted_file(const context::OperationContext& ctx, UndoFolder folder,
                            std::string_view undo_data);

class TaskDeleteOp final : public Operation {
 public:
  std::string_view name() const override { return "task.delete"; }
  runner::SideEffectClass side_effect_class() const override { return runner::SideEffectClass::Mutating; }
  nlohmann::json input_schema() const override;
  nlohmann::json output_schema() const override { return any_value_schema(); }
  // Output {id, path}; the comment sidecar, attachments and other tasks'
  // references stay. Another task file holding the id, not listed while the
  // deleted one was, is listed in the same step.
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
  // One "delete" change with the file's current text; deletes nothing.
  Result<preview::OperationPreview> preview(const context::OperationContext& ctx,
                                            nlohmann::json input) const override;
  Status undo(const context::OperationContext& ctx, std::string_view undo_data) const override;
};

}  // namespace vostrel::ops::tasks
