/*
 * Implements "checklist.delete". It loads the task, erases every item whose id matches, and
 * commits through the shared checklist helper. Removing zero items is the only not-found case, and
 * in that case nothing is written or audited.
 */
#include "ops/tasks/checklist_delete.h"

#include <algorithm>

#include "json/schema.h"
#include "ops/tasks/checklist_common.h"

namespace vostrel::ops::tasks {

// item_id uses the uuid kind, so a malformed id fails during decoding, before the task is read.
const json::BoundRecord<ChecklistDeleteInput>& bound_record(std::type_identity<ChecklistDeleteInput>) {
  static const auto r = json::BoundRecord<ChecklistDeleteInput>("ChecklistDeleteInput")
                            .field("task_id", &ChecklistDeleteInput::task_id, json::Kind::string())
                            .field("item_id", &ChecklistDeleteInput::item_id, json::Kind::uuid());
  return r;
}

nlohmann::json ChecklistDeleteOp::input_schema() const {
  return json::schema_document(json::record_of<ChecklistDeleteInput>());
}

Result<nlohmann::json> ChecklistDeleteOp::execute(const context::OperationContext& ctx, nlohmann::json input,
                                                  AuditWriter& audit) const {
  auto in = json::decode_input<ChecklistDeleteInput>(input);
  if (!in) return fail(in.error());
  auto task = load_task_for_checklist(ctx, in->task_id);
  if (!task) return fail(task.error());
  auto& items = task->file.metadata.checklist;
  // std::erase_if keeps the remaining items in order and returns how many it removed; all
  // duplicates of the id go at once.
  const auto removed = std::erase_if(items, [&](const auto& item) { return item.id == in->item_id; });
  // Returning here skips the commit, so the file and the audit log are left untouched.
  if (removed == 0) return fail(checklist_item_not_found(in->item_id));
  auto path = commit_checklist_mutation(ctx, name(), input, *task, audit);
  if (!path) return fail(path.error());
  // The id is echoed as uuid::to_string renders it, which can differ in form from the text given.
  return nlohmann::json{{"item_id", uuid::to_string(in->item_id)}, {"path", *path}, {"task_id", in->task_id}};
}

Status ChecklistDeleteOp::undo(const context::OperationContext& ctx, std::string_view undo_data) const {
  return undo_checklist(ctx, undo_data);
}

}  // namespace vostrel::ops::tasks
