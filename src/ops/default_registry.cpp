// The built-in operations, one line each, in the fixed registration order.
#include <memory>

#include "ops/reads/graph_read.h"
#include "ops/reads/search.h"
#include "ops/tasks/checklist_add.h"
#include "ops/tasks/checklist_delete.h"
#include "ops/tasks/checklist_toggle.h"
#include "ops/tasks/checklist_update.h"
#include "ops/tasks/comment_add.h"
#include "ops/tasks/comment_delete.h"
#include "ops/tasks/comment_list.h"
#include "ops/tasks/comment_update.h"
#include "ops/tasks/task_activity.h"
#include "ops/tasks/task_attachment_add.h"
#include "ops/tasks/task_attachment_read.h"
#include "ops/tasks/task_attachment_remove.h"
#include "ops/tasks/task_create.h"
#include "ops/tasks/task_delete.h"
#include "ops/tasks/task_read.h"
#include "ops/tasks/task_update.h"
#include "ops/registry.h"

namespace vostrel::ops::registry {

Registry default_registry() {
  Registry r;
  r.register_op(std::make_shared<reads::SearchOp>());     // 1
  r.register_op(std::make_shared<tasks::TaskCreateOp>());  // 2
  r.register_op(std::make_shared<tasks::TaskUpdateOp>());  // 3
  r.register_op(std::make_shared<tasks::TaskReadOp>());    // 4
  r.register_op(std::make_shared<tasks::TaskDeleteOp>());  // 5
  r.register_op(std::make_shared<reads::GraphReadOp>());  // 12
  r.register_op(std::make_shared<tasks::ChecklistAddOp>());     // 21
  r.register_op(std::make_shared<tasks::ChecklistUpdateOp>());  // 22
  r.register_op(std::make_shared<tasks::ChecklistToggleOp>());  // 23
  r.register_op(std::make_shared<tasks::ChecklistDeleteOp>());  // 24
  r.register_op(std::make_shared<tasks::CommentAddOp>());       // 25
  r.register_op(std::make_shared<tasks::CommentUpdateOp>());    // 26
  r.register_op(std::make_shared<tasks::CommentDeleteOp>());    // 27
  r.register_op(std::make_shared<tasks::CommentListOp>());      // 28
  r.register_op(std::make_shared<tasks::TaskAttachmentAddOp>());     // 45
  r.register_op(std::make_shared<tasks::TaskAttachmentRemoveOp>());  // 46
  r.register_op(std::make_shared<tasks::TaskAttachmentReadOp>());    // 47
  r.register_op(std::make_shared<tasks::TaskActivityOp>());          // 48
  return r;
}

}  // namespace vostrel::ops::registry
