// "task.activity": one task's changes and comments as a single stream,
// newest first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/bound_record.h"
#include "ops/operation.h"

namespace vostrel::ops::tasks {

struct TaskActivityInput {
  std::string task_id;
  std::optional<std::uint64_t> limit;   // absent: 100; above 1000: 1000
  std::optional<std::uint64_t> offset;  // absent: 0
};
const json::BoundRecord<TaskActivityInput>& bound_record(std::type_identity<TaskActivityInput>);

// Read-only. The task must exist (its file is read and parsed). Items: one
// "change" per field-history entry, then one "comment" per sidecar comment,
// sorted by timestamp text descending with a stable sort (at equal texts
// changes come before comments); then `offset` items skipped and at most
// `limit` kept. Errors: the task file's FS/PARSE errors, the history's, the
// sidecar's (PARSE "line N: ..." for a bad line).
class TaskActivityOp final : public ReadOnlyOperation {
 public:
  std::string_view name() const override { return "task.activity"; }
  nlohmann::json input_schema() const override;
  // "Array_of_ActivityItem".
  nlohmann::json output_schema() const override;
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
};

}  // namespace vostrel::ops::tasks
