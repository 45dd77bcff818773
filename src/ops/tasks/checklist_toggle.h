// "checklist.toggle": sets or flips one checklist item's done state.
#pragma once

#include <optional>
#include <string>

#include "json/bound_record.h"
#include "ops/tasks/task_file.h"
#include "uuid/uuid.h"

namespace vostrel::ops::tasks {

struct ChecklistToggleInput {
  std::string task_id;
  uuid::Uuid item_id;
  std::optional<bool> done;  // absent: flip
};
const json::BoundRecord<ChecklistToggleInput>& bound_record(std::type_identity<ChecklistToggleInput>);

// On the first item with `item_id`: stores `done` (or the opposite of the
// current state); false→true sets `completed_at` to now, true→false removes
// it, no change keeps it. The file is rewritten and audited in every case.
// Output {done, item_id, path, task_id}.
class ChecklistToggleOp final : public UnpreviewedMutation {
 public:
  std::string_view name() const override { return "checklist.toggle"; }
  nlohmann::json input_schema() const override;
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
  Status undo(const context::OperationContext& ctx, std::string_view undo_data) const override;
};

}  // namespace vostrel::ops::tasks
