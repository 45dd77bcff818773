// "checklist.delete": removes checklist items by id.
#pragma once

#include <string>

#include "json/bound_record.h"
#include "ops/tasks/task_file.h"
#include "uuid/uuid.h"

namespace vostrel::ops::tasks {

struct ChecklistDeleteInput {
  std::string task_id;
  uuid::Uuid item_id;
};
const json::BoundRecord<ChecklistDeleteInput>& bound_record(std::type_identity<ChecklistDeleteInput>);

// Removes every item with `item_id`, keeping the others' order. Output
// {item_id, path, task_id}; "checklist item {id} not found" when none matched.
class ChecklistDeleteOp final : public UnpreviewedMutation {
 public:
  std::string_view name() const override { return "checklist.delete"; }
  nlohmann::json input_schema() const override;
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
  Status undo(const context::OperationContext& ctx, std::string_view undo_data) const override;
};

}  // namespace vostrel::ops::tasks
