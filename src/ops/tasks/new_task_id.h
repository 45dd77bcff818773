// Numbering new tasks. A new task never takes an identifier that is still in
// use, so it never inherits another task's file, comments or attachments.
#pragma once

#include "error/error.h"
#include "ops/context.h"
#include "project/counters.h"

namespace vostrel::ops::tasks {

// The identifier the next task takes: project::counters::allocate_id for
// tasks (the counter raised and saved under the counter lock), which passes
// over besides every taken `tasks/<id>.md` each identifier that the index
// holds for a task file anywhere under `tasks`, and each at whose comment
// sidecar's or attachment folder's place anything stands (a file, a folder,
// a link, dangling or leading out of the project, looked at and never
// followed). Errors: those of allocate_id; those of indexed_task_path; the
// FS errors of comments::sidecar_place and fs::attachments::task_folder_place
// (a comments or attachments folder that is a link leading out of the
// project: "path escapes project root"); nothing is saved on an error.
Result<project::counters::Allocation> allocate_task_id(const context::OperationContext& ctx);

// What allocate_task_id would return now, for previews and for the next
// task's id shown in new documents: the same search, nothing locked, created
// or saved. Errors: as allocate_task_id's.
Result<project::counters::Allocation> peek_task_id(const context::OperationContext& ctx);

}  // namespace vostrel::ops::tasks
