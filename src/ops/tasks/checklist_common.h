// What the four checklist operations share: finding and reading the task,
// committing the changed file (write, index, audit) and the one undo.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "error/error.h"
#include "ops/audit_writer.h"
#include "ops/context.h"
#include "ops/tasks/task_file.h"
#include "parser/task.h"
#include "uuid/uuid.h"

namespace vostrel::ops::tasks {

// Checks `task_id` (INTERNAL "invalid id: ...") and reads its task file
// strictly (see load_task_file).
Result<LoadedTask> load_task_for_checklist(const context::OperationContext& ctx, std::string_view task_id);

// The first item with `id`; the INTERNAL error "checklist item {id} not
// found" (lower-case hyphenated) when there is none.
Result<parser::task::ChecklistItem*> find_checklist_item(std::vector<parser::task::ChecklistItem>& items,
                                                         const uuid::Uuid& id);

// The INTERNAL error "checklist item {id} not found".
VostrelError checklist_item_not_found(const uuid::Uuid& id);

// Rewrites the changed task (new `updated_at`) to the file it was read from,
// re-indexes it and hands `audit` one entry named `op_name` whose undo record
// is UndoUpdate {path, text read}. Returns the written path's text.
Result<std::string> commit_checklist_mutation(const context::OperationContext& ctx, std::string_view op_name,
                                              const nlohmann::json& input, LoadedTask& task,
                                              AuditWriter& audit);

// The undo of every checklist operation: writes UndoUpdate's `before` back to
// its path, confined to the tasks folder; the index is left as it is.
Status undo_checklist(const context::OperationContext& ctx, std::string_view undo_data);

}  // namespace vostrel::ops::tasks
