// "comment.update": replaces one comment's body.
#pragma once

#include <string>

#include "json/bound_record.h"
#include "ops/tasks/task_file.h"
#include "uuid/uuid.h"

namespace vostrel::ops::tasks {

struct CommentUpdateInput {
  std::string task_id;
  uuid::Uuid comment_id;  // any standard UUID text form, matched by value
  std::string body;
};
const json::BoundRecord<CommentUpdateInput>& bound_record(std::type_identity<CommentUpdateInput>);

// On the first comment with `comment_id`: new body, `updated_at` now (id,
// author and creation time stay). Output {comment_id, task_id}; INTERNAL
// "comment {id} not found" when none has the id (nothing written).
class CommentUpdateOp final : public UnpreviewedMutation {
 public:
  std::string_view name() const override { return "comment.update"; }
  nlohmann::json input_schema() const override;
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
  Status undo(const context::OperationContext& ctx, std::string_view undo_data) const override;
};

}  // namespace vostrel::ops::tasks
