/*
 * Holds the steps the checklist operations share, in the order they call them.
 * load_task_for_checklist parses the id and reads the file, and the find helpers locate an item.
 * commit_checklist_mutation writes, re-indexes and audits, and undo_checklist restores the text.
 * The undo record holds the whole file text read before the change, so undoing any checklist
 * operation restores the entire file, not just the one item.
 */
#include "ops/tasks/checklist_common.h"

#include "fs/atomic.h"
#include "fs/path_text.h"
#include "ops/audit.h"
#include "ops/params_hash.h"
#include "ops/undo_guard.h"
#include "ops/undo_records.h"
#include "parser/id.h"

namespace vostrel::ops::tasks {

Result<LoadedTask> load_task_for_checklist(const context::OperationContext& ctx, std::string_view task_id) {
  auto id = parser::id::EntityId::parse(task_id);
  // A parse failure is passed on unchanged, before any file is read.
  if (!id) return fail(id.error());
  return load_task_file(ctx, *id);
}

VostrelError checklist_item_not_found(const uuid::Uuid& id) {
  return VostrelError::internal("checklist item " + uuid::to_string(id) + " not found");
}

Result<parser::task::ChecklistItem*> find_checklist_item(std::vector<parser::task::ChecklistItem>& items,
                                                         const uuid::Uuid& id) {
  for (auto& item : items) {
    // The pointer goes into `items` and becomes invalid if that vector is resized.
    if (item.id == id) return &item;
  }
  return fail(checklist_item_not_found(id));
}

Result<std::string> commit_checklist_mutation(const context::OperationContext& ctx, std::string_view op_name,
                                              const nlohmann::json& input, LoadedTask& task,
                                              AuditWriter& audit) {
  // The write comes before the audit: a failed write records nothing, while a failed audit leaves
  // the new file in place.
  auto written = rewrite_task_file(ctx, task);
  if (!written) return fail(written.error());
  std::string path_text = fs::path_text(*written);
  // The entry carries the hash of the raw input, the one written path as affected path, and the
  // text read before the change as undo data.
  auto entry = audit::AuditEntry::make(std::string(op_name), ctx.actor, audit::params_hash(input),
                                       {path_text}, write_undo(UndoUpdate{path_text, task.before}));
  if (auto recorded = audit.record(std::move(entry)); !recorded) return fail(recorded.error());
  return path_text;
}

Status undo_checklist(const context::OperationContext& ctx, std::string_view undo_data) {
  auto record = read_undo<UndoUpdate>(undo_data);
  if (!record) return fail(record.error());
  // A record naming a path outside the tasks folder is refused before anything is written.
  auto path = guard_undo_path(ctx.project.root, UndoFolder::Tasks, record->path);
  if (!path) return fail(path.error());
  // Only the file is restored; the index is not updated here.
  return fs::atomic::atomic_write(*path, record->before);
}

}  // namespace vostrel::ops::tasks
