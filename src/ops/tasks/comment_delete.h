// "comment.delete": removes comments by id.
#pragma once

#include <string>

#include "json/bound_record.h"
#include "ops/tasks/task_file.h"
#include "uuid/uuid.h"

namespace vostrel::ops::tasks {

struct CommentDeleteInput {
  std::string task_id;
  uuid::Uuid comment_id;
};
const json::BoundRecord<CommentDeleteInput>& bound_record(std::type_identity<CommentDeleteInput>);

// Removes every comment with `comment_id`, keeping the others' order; the
// last one leaves an empty sidecar. Output {comment_id, task_id}; INTERNAL
// "comment {id} not found" when none matched (nothing written).
class CommentDeleteOp final : public UnpreviewedMutation {
 public:
  std::string_view name() const override { return "comment.delete"; }
  nlohmann::json input_schema() const override;
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
  Status undo(const context::OperationContext& ctx, std::string_view undo_data) const override;
};

}  // namespace vostrel::ops::tasks
