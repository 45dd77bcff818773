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
// holds for a task file anywhere under `tasks`, that still has a comment
// sidecar, or that still has an attachment folder. Errors: those of
// allocate_id; those of indexed_task_path; the FS errors of the sidecar's and
// the attachment folder's guards ("path escapes project root"); nothing is
// saved on an error.
Result<project::counters::Allocation> allocate_task_id(const context::OperationContext& ctx);

// What allocate_task_id would return now, for previews and for the next
// task's id shown in new documents: the same search, nothing locked, created
// or saved. Errors: as allocate_task_id's.
Result<project::counters::Allocation> peek_task_id(const context::OperationContext& ctx);

}  // namespace vostrel::ops::tasks
