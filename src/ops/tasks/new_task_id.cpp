#include "ops/tasks/new_task_id.h"

#include "comments/sidecar.h"
#include "fs/attachments.h"
#include "fs/something_at.h"
#include "ops/tasks/task_location.h"

namespace vostrel::ops::tasks {

namespace {

// Whether `id` is in use although `tasks/<id>.md` is free: a file elsewhere
// holds it, or anything at all stands where its comments or attachments are
// kept (a link there, wherever it leads, is never followed).
project::counters::InUse in_use(const context::OperationContext& ctx) {
  return [&ctx](const parser::id::EntityId& id) -> Result<bool> {
    auto indexed = indexed_task_path(ctx, id);
    if (!indexed) return fail(indexed.error());
    if (*indexed) return true;
    auto sidecar = comments::sidecar_place(ctx.project.root, id);
    if (!sidecar) return fail(sidecar.error());
    if (fs::something_at(*sidecar)) return true;
    auto attachments = fs::attachments::task_folder_place(ctx.project.root, id);
    if (!attachments) return fail(attachments.error());
    return fs::something_at(*attachments);
  };
}

}  // namespace

Result<project::counters::Allocation> allocate_task_id(const context::OperationContext& ctx) {
  return project::counters::allocate_id(ctx.project.root, project::EntityKind::Task, in_use(ctx));
}

Result<project::counters::Allocation> peek_task_id(const context::OperationContext& ctx) {
  return project::counters::peek_id(ctx.project.root, project::EntityKind::Task, in_use(ctx));
}

}  // namespace vostrel::ops::tasks
