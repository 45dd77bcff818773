/*
 * Sets or flips one checklist item's done flag and keeps its completed_at in step, then commits
 * through the shared checklist helper. A missing item fails before anything is written. Undo is
 * the shared checklist undo, which restores the whole prior file text.
 */
#include "ops/tasks/checklist_toggle.h"

#include "json/schema.h"
#include "ops/tasks/checklist_common.h"
#include "timestamp/timestamp.h"

namespace vostrel::ops::tasks {

// done is optional with a null default, so omitting it means flip.
const json::BoundRecord<ChecklistToggleInput>& bound_record(std::type_identity<ChecklistToggleInput>) {
  static const auto r =
      json::BoundRecord<ChecklistToggleInput>("ChecklistToggleInput")
          .field("task_id", &ChecklistToggleInput::task_id, json::Kind::string())
          .field("item_id", &ChecklistToggleInput::item_id, json::Kind::uuid())
          .field("done", &ChecklistToggleInput::done, json::Kind::optional(json::Kind::boolean()),
                 json::Default(nullptr),
                 "`None` flips the current value. `Some` sets it explicitly. Either way\n"
                 "`completed_at` is set to `now` on false\u2192true and cleared on true\u2192false.");
  return r;
}

nlohmann::json ChecklistToggleOp::input_schema() const {
  return json::schema_document(json::record_of<ChecklistToggleInput>());
}

Result<nlohmann::json> ChecklistToggleOp::execute(const context::OperationContext& ctx, nlohmann::json input,
                                                  AuditWriter& audit) const {
  auto in = json::decode_input<ChecklistToggleInput>(input);
  if (!in) return fail(in.error());
  auto task = load_task_for_checklist(ctx, in->task_id);
  if (!task) return fail(task.error());
  auto found = find_checklist_item(task->file.metadata.checklist, in->item_id);
  if (!found) return fail(found.error());
  parser::task::ChecklistItem& item = **found;
  // With done absent, an item that is not done becomes done, and one that is done becomes not
  // done.
  const bool done = in->done.value_or(!item.done);
  // completed_at changes only on a transition: setting done true on an item that is already done
  // keeps its existing time, and false to true stamps the current time.
  if (done && !item.done) item.completed_at = timestamp::now();
  if (!done && item.done) item.completed_at.reset();
  item.done = done;
  // A request that leaves done unchanged still rewrites and audits the file.
  auto path = commit_checklist_mutation(ctx, name(), input, *task, audit);
  if (!path) return fail(path.error());
  // The output reports the resulting done value, which is useful when the request only flipped it.
  return nlohmann::json{
      {"done", done}, {"item_id", uuid::to_string(in->item_id)}, {"path", *path}, {"task_id", in->task_id}};
}

Status ChecklistToggleOp::undo(const context::OperationContext& ctx, std::string_view undo_data) const {
  return undo_checklist(ctx, undo_data);
}

}  // namespace vostrel::ops::tasks
