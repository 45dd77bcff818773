// "checklist.update": replaces one checklist item's text.
#pragma once

#include <string>

#include "json/bound_record.h"
#include "ops/tasks/task_file.h"
#include "uuid/uuid.h"

namespace vostrel::ops::tasks {

struct ChecklistUpdateInput {
  std::string task_id;
  uuid::Uuid item_id;  // any standard UUID text form, matched by value
  std::string text;
};
const json::BoundRecord<ChecklistUpdateInput>& bound_record(std::type_identity<ChecklistUpdateInput>);

// Changes the text of the first item with `item_id` (its id, done state and
// completion time stay). Output {item_id, path, task_id}; INTERNAL
// "checklist item {id} not found" when no item has the id (nothing written).
class ChecklistUpdateOp final : public UnpreviewedMutation {
 public:
  std::string_view name() const override { return "checklist.update"; }
  nlohmann::json input_schema() const override;
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
  Status undo(const context::OperationContext& ctx, std::string_view undo_data) const override;
};

}  // namespace vostrel::ops::tasks
