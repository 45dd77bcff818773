// "task.read": one task as the task JSON view, with its path, body and how
// long it has been in its current status.
#pragma once

#include <string>

#include "json/bound_record.h"
#include "ops/operation.h"

namespace vostrel::ops::tasks {

// The task's identifier, checked by the operation (INTERNAL "invalid id: …").
struct TaskReadInput {
  std::string id;
};
const json::BoundRecord<TaskReadInput>& bound_record(std::type_identity<TaskReadInput>);

class TaskReadOp final : public ReadOnlyOperation {
 public:
  std::string_view name() const override { return "task.read"; }
  nlohmann::json input_schema() const override;
  // {body, kind: "task", metadata, path, seconds_in_status, status_since},
  // read from the file locate_task finds (never from the index's rows). A
  // failed status-since lookup gives nulls, not an error.
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
};

}  // namespace vostrel::ops::tasks
