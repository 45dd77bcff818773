/*
 * Implements "checklist.add". It decodes the input through the bound record, loads the task,
 * appends a fresh item and passes the rewrite, indexing and audit to commit_checklist_mutation.
 * Undo is the shared checklist undo, which restores the whole prior file text.
 */
#include "ops/tasks/checklist_add.h"

#include "json/schema.h"
#include "ops/tasks/checklist_common.h"

namespace vostrel::ops::tasks {

// Both members are required strings; there is no default for either.
const json::BoundRecord<ChecklistAddInput>& bound_record(std::type_identity<ChecklistAddInput>) {
  static const auto r = json::BoundRecord<ChecklistAddInput>("ChecklistAddInput")
                            .field("task_id", &ChecklistAddInput::task_id, json::Kind::string())
                            .field("text", &ChecklistAddInput::text, json::Kind::string());
  return r;
}

nlohmann::json ChecklistAddOp::input_schema() const {
  return json::schema_document(json::record_of<ChecklistAddInput>());
}

Result<nlohmann::json> ChecklistAddOp::execute(const context::OperationContext& ctx, nlohmann::json input,
                                               AuditWriter& audit) const {
  auto in = json::decode_input<ChecklistAddInput>(input);
  if (!in) return fail(in.error());
  auto task = load_task_for_checklist(ctx, in->task_id);
  if (!task) return fail(task.error());
  // A fresh v7 id, the text as given, not done and no completion time. The copy is kept so the
  // output shows the item exactly as appended.
  parser::task::ChecklistItem item{uuid::new_v7(), in->text, false, std::nullopt};
  task->file.metadata.checklist.push_back(item);
  // The raw input, not the decoded one, is passed on for the audit parameter hash.
  auto path = commit_checklist_mutation(ctx, name(), input, *task, audit);
  if (!path) return fail(path.error());
  return nlohmann::json{{"item", item}, {"path", *path}, {"task_id", in->task_id}};
}

Status ChecklistAddOp::undo(const context::OperationContext& ctx, std::string_view undo_data) const {
  return undo_checklist(ctx, undo_data);
}

}  // namespace vostrel::ops::tasks
