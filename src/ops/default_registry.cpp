// The built-in operations, one line each, in the fixed registration order.
#include <memory>

#include "ops/index/index_rebuild.h"
#include "ops/index/index_reconcile.h"
#include "ops/reads/audit_list.h"
#include "ops/reads/graph_read.h"
#include "ops/reads/project_export.h"
#include "ops/reads/search.h"
#include "ops/tasks/task_create.h"
#include "ops/tasks/task_delete.h"
#include "ops/tasks/task_list_by_epic.h"
#include "ops/tasks/task_list_by_sprint.h"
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
  r.register_op(std::make_shared<reads::AuditListOp>());           // 19
  r.register_op(std::make_shared<reads::ProjectExportOp>());       // 20
  r.register_op(std::make_shared<tasks::TaskListByEpicOp>());      // 33
  r.register_op(std::make_shared<tasks::TaskListBySprintOp>());    // 34
  r.register_op(std::make_shared<index_ops::IndexReconcileOp>());  // 35
  r.register_op(std::make_shared<index_ops::IndexRebuildOp>());    // 36
  return r;
}

}  // namespace vostrel::ops::registry
