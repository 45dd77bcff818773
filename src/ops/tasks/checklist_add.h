// "checklist.add": appends an item to a task's checklist.
#pragma once

#include <string>

#include "json/bound_record.h"
#include "ops/tasks/task_file.h"

namespace vostrel::ops::tasks {

struct ChecklistAddInput {
  std::string task_id;
  std::string text;  // taken exactly as given, may be empty
};
const json::BoundRecord<ChecklistAddInput>& bound_record(std::type_identity<ChecklistAddInput>);

// Appends {new v7 id, text, done false} and rewrites the task file. Output
// {item, path, task_id}; undo record UndoUpdate with the prior text.
class ChecklistAddOp final : public UnpreviewedMutation {
 public:
  std::string_view name() const override { return "checklist.add"; }
  nlohmann::json input_schema() const override;
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
  // Writes the prior text back to the recorded task file.
  Status undo(const context::OperationContext& ctx, std::string_view undo_data) const override;
};

}  // namespace vostrel::ops::tasks
