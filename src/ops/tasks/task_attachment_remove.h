// "task.attachment.remove": takes an attachment record out of a task and
// deletes its stored file.
#pragma once

#include <string>

#include "json/bound_record.h"
#include "ops/tasks/task_file.h"

namespace vostrel::ops::tasks {

struct TaskAttachmentRemoveInput {
  std::string task_id;
  std::string attachment_id;  // any standard UUID text form
};
const json::BoundRecord<TaskAttachmentRemoveInput>& bound_record(
    std::type_identity<TaskAttachmentRemoveInput>);

// Removes the first record with the id, deletes the stored file at the path
// recomputed from the record's id and file name (a file already gone is
// fine) and rewrites the task. Output {attachment_id, task_id} as given;
// undo record UndoAttachmentRemove with the file's bytes (none for a file
// over the read bound, which is deleted without a copy).
class TaskAttachmentRemoveOp final : public UnpreviewedMutation {
 public:
  std::string_view name() const override { return "task.attachment.remove"; }
  nlohmann::json input_schema() const override;
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
  // Restores the task text (re-indexed) and, when bytes were kept, the
  // stored file. Both paths are confined (tasks, attachments) first.
  Status undo(const context::OperationContext& ctx, std::string_view undo_data) const override;
};

}  // namespace vostrel::ops::tasks
