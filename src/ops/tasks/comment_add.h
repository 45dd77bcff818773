// "comment.add": appends a comment to a task's comment sidecar.
#pragma once

#include <optional>
#include <string>

#include "json/bound_record.h"
#include "ops/tasks/task_file.h"

namespace vostrel::ops::tasks {

struct CommentAddInput {
  std::string task_id;
  std::string body;                   // taken exactly as given, may be empty
  std::optional<std::string> author;  // absent: the default author
};
const json::BoundRecord<CommentAddInput>& bound_record(std::type_identity<CommentAddInput>);

// Appends {new v7 id, task_id, author, body, created_at now} and rewrites the
// sidecar (created, with its folder, when missing). The task must have a
// file (found by locate_task): when none holds its id, the add fails with
// the FS error a read of the task gives (no_such_file_or_directory, naming
// root/tasks/<id>.md; see locate_task for a file holding another id) and
// writes nothing. A task file that is there but cannot be read or parsed
// still takes comments. The author is the input's (any string, ""
// included), else current_author(). Output {comment, task_id}; undo record
// UndoComment.
class CommentAddOp final : public UnpreviewedMutation {
 public:
  std::string_view name() const override { return "comment.add"; }
  nlohmann::json input_schema() const override;
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
  // Restores the sidecar's earlier text, or removes a sidecar the add created.
  Status undo(const context::OperationContext& ctx, std::string_view undo_data) const override;
};

}  // namespace vostrel::ops::tasks
