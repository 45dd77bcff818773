// The built-in operations, one line each, in the fixed registration order.
#include <memory>

#include "ops/ops_impl/graph_read_op.h"
#include "ops/ops_impl/search_op.h"
#include "ops/ops_impl/task_create.h"
#include "ops/ops_impl/task_delete.h"
#include "ops/ops_impl/task_read.h"
#include "ops/ops_impl/task_update.h"
#include "ops/registry.h"

namespace vostrel::ops::registry {

Registry default_registry() {
  Registry r;
  r.register_op(std::make_shared<ops_impl::SearchOp>());     // 1
  r.register_op(std::make_shared<ops_impl::TaskCreateOp>());  // 2
  r.register_op(std::make_shared<ops_impl::TaskUpdateOp>());  // 3
  r.register_op(std::make_shared<ops_impl::TaskReadOp>());    // 4
  r.register_op(std::make_shared<ops_impl::TaskDeleteOp>());  // 5
  r.register_op(std::make_shared<ops_impl::GraphReadOp>());  // 12
  return r;
}

}  // namespace vostrel::ops::registry
