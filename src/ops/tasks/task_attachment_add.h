// "task.attachment.add": stores a file under the project's attachments
// folder and records it in the task's front matter.
#pragma once

#include <optional>
#include <string>

#include "json/bound_record.h"
#include "ops/tasks/task_file.h"

namespace vostrel::ops::tasks {

struct TaskAttachmentAddInput {
  std::string task_id;
  std::string filename;
  std::string content_base64;
  std::optional<std::string> content_type;  // stored as given; nothing inferred
};
const json::BoundRecord<TaskAttachmentAddInput>& bound_record(std::type_identity<TaskAttachmentAddInput>);

// Checks the id, the Base64 ("invalid base64 content: ...") and the file
// name (trimmed; the fs::attachments texts) before anything is read, reads
// the task strictly, stores the bytes at
// attachments/<task>/<new id>__<name>, appends the record and rewrites the
// task file. Output {attachment, task_id}; undo record UndoAttachmentAdd.
class TaskAttachmentAddOp final : public UnpreviewedMutation {
 public:
  std::string_view name() const override { return "task.attachment.add"; }
  nlohmann::json input_schema() const override;
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
  // Restores the task text (re-indexed) and deletes the stored file when it
  // is still there. Both paths are confined (tasks, attachments) first.
  Status undo(const context::OperationContext& ctx, std::string_view undo_data) const override;
};

}  // namespace vostrel::ops::tasks
