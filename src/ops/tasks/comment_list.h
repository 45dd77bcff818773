// "comment.list": a task's comments in sidecar order.
#pragma once

#include <string>

#include "json/bound_record.h"
#include "ops/operation.h"

namespace vostrel::ops::tasks {

struct CommentListInput {
  std::string task_id;
};
const json::BoundRecord<CommentListInput>& bound_record(std::type_identity<CommentListInput>);

// Read-only. The comments as JSON records (times in the record form, "Z"),
// oldest first; an empty array without a sidecar. The task file is not read.
class CommentListOp final : public ReadOnlyOperation {
 public:
  std::string_view name() const override { return "comment.list"; }
  nlohmann::json input_schema() const override;
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
};

}  // namespace vostrel::ops::tasks
