// Finding a task's file from its identifier: `tasks/<id>.md` when it holds
// the identifier, or else the file the index holds for it (a file renamed by
// hand or moved into a sub-folder of `tasks`), so every task the index lists
// can be read, changed and deleted where it is, and no other task's file is
// ever taken for it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "error/error.h"
#include "ops/context.h"
#include "parser/id.h"

namespace vostrel::ops::tasks {

// The path text the index holds for task `id`; nothing when the index has no
// such task. Errors: INTERNAL "index mutex poisoned: {}"; the query's INDEX
// error.
Result<std::optional<std::string>> indexed_task_path(const context::OperationContext& ctx,
                                                     const parser::id::EntityId& id);

// The file of task `id`, guarded. root/tasks/<id>.md (fs::paths::task_path)
// unless its front matter gives another id (parser::other_id_in_front_matter,
// whether or not the rest of the file parses): a file holding `id`, one
// whose front matter gives no id, and something there that cannot be read
// are taken (the caller's read or parse then fails as it would). Otherwise
// the file the index holds for `id` when it exists and holds `id`, after the
// tasks folder's guard (fs::paths::within_folder: inside the folder, no link
// out, none on the way); otherwise, when root/tasks/<id>.md gives another id
// (a hand edit, a link to another task's file), the FS error
// fs::another_ids_file naming it and that id, so no caller ever reads,
// writes or deletes another task's file as this one; otherwise
// root/tasks/<id>.md, whose read then fails as for any missing task.
// Errors: those of the guards (an index path the guard refuses is refused,
// never passed over); those of indexed_task_path; fs::another_ids_file's.
Result<std::filesystem::path> locate_task(const context::OperationContext& ctx,
                                          const parser::id::EntityId& id);

}  // namespace vostrel::ops::tasks
