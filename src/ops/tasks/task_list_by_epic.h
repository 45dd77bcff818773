// "task.list_by_epic": the tasks whose indexed `epic` equals a name.
#pragma once

#include <optional>
#include <string>
#include <type_traits>

#include "json/bound_record.h"
#include "ops/operation.h"

namespace vostrel::ops::tasks {

struct TaskListByEpicInput {
  std::string epic_name;
  std::optional<std::string> status;
};

const json::BoundRecord<TaskListByEpicInput>& bound_record(std::type_identity<TaskListByEpicInput>);

// Read-only. Membership comes from the index, the content from the task
// files: the task JSON view with "path", in path byte order; tasks whose file
// is gone or broken are left out.
class TaskListByEpicOp final : public ReadOnlyOperation {
 public:
  std::string_view name() const override { return "task.list_by_epic"; }
  nlohmann::json input_schema() const override;
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
};

}  // namespace vostrel::ops::tasks
