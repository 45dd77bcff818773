/*
 * Implements "checklist.update" by decoding the input through the bound record, loading the task,
 * locating the item in its checklist and replacing the item's text in memory. It then hands the
 * edited task to commit_checklist_mutation, which gets the audit writer and returns the written
 * path. Any failure before that call returns early, so the task file is left untouched. Undo is
 * passed straight to the shared checklist undo.
 */
#include "ops/tasks/checklist_update.h"

#include "json/schema.h"
#include "ops/tasks/checklist_common.h"

namespace vostrel::ops::tasks {

// Built once, on the first call, as a function-local static and reused after that; the field names
// are the JSON keys the input must carry.
const json::BoundRecord<ChecklistUpdateInput>& bound_record(std::type_identity<ChecklistUpdateInput>) {
  static const auto r = json::BoundRecord<ChecklistUpdateInput>("ChecklistUpdateInput")
                            .field("task_id", &ChecklistUpdateInput::task_id, json::Kind::string())
                            .field("item_id", &ChecklistUpdateInput::item_id, json::Kind::uuid())
                            .field("text", &ChecklistUpdateInput::text, json::Kind::string());
  return r;
}

nlohmann::json ChecklistUpdateOp::input_schema() const {
  return json::schema_document(json::record_of<ChecklistUpdateInput>());
}

Result<nlohmann::json> ChecklistUpdateOp::execute(const context::OperationContext& ctx, nlohmann::json input,
                                                  AuditWriter& audit) const {
  auto in = json::decode_input<ChecklistUpdateInput>(input);
  if (!in) return fail(in.error());
  auto task = load_task_for_checklist(ctx, in->task_id);
  if (!task) return fail(task.error());
  // The item is found in the loaded task's own checklist, so assigning through the returned
  // pointer edits the copy that the commit writes. A missing id fails here, before anything is
  // written.
  auto item = find_checklist_item(task->file.metadata.checklist, in->item_id);
  if (!item) return fail(item.error());
  (*item)->text = in->text;
  auto path = commit_checklist_mutation(ctx, name(), input, *task, audit);
  if (!path) return fail(path.error());
  // The item id is echoed through uuid::to_string rather than as typed, so an id given in another
  // UUID text form comes back in that canonical form.
  return nlohmann::json{{"item_id", uuid::to_string(in->item_id)}, {"path", *path}, {"task_id", in->task_id}};
}

Status ChecklistUpdateOp::undo(const context::OperationContext& ctx, std::string_view undo_data) const {
  return undo_checklist(ctx, undo_data);
}

}  // namespace vostrel::ops::tasks
