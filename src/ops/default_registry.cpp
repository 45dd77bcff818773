// The built-in operations, one line each, in the fixed registration order.
#include <memory>

#include "ops/explorer/doc_create.h"
#include "ops/explorer/doc_duplicate.h"
#include "ops/explorer/doc_move.h"
#include "ops/explorer/docs_tree.h"
#include "ops/explorer/explorer_tree.h"
#include "ops/explorer/folder_create.h"
#include "ops/explorer/folder_delete.h"
#include "ops/explorer/folder_move.h"
#include "ops/reads/graph_read.h"
#include "ops/reads/search.h"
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
  r.register_op(std::make_shared<explorer::DocCreateOp>());     // 53
  r.register_op(std::make_shared<explorer::DocMoveOp>());       // 54
  r.register_op(std::make_shared<explorer::DocDuplicateOp>());  // 55
  r.register_op(std::make_shared<explorer::FolderCreateOp>());  // 56
  r.register_op(std::make_shared<explorer::FolderDeleteOp>());  // 57
  r.register_op(std::make_shared<explorer::FolderMoveOp>());    // 58
  r.register_op(std::make_shared<explorer::DocsTreeOp>());      // 59
  r.register_op(std::make_shared<explorer::ExplorerTreeOp>());  // 60
  return r;
}

}  // namespace vostrel::ops::registry
