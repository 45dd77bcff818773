// The built-in operations, one line each, in the fixed registration order.
#include <memory>

#include "ops/reads/graph_read.h"
#include "ops/reads/plugin_list.h"
#include "ops/reads/search.h"
#include "ops/reads/theme_list.h"
#include "ops/reads/theme_read.h"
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
  r.register_op(std::make_shared<reads::ThemeListOp>());   // 16
  r.register_op(std::make_shared<reads::ThemeReadOp>());   // 17
  r.register_op(std::make_shared<reads::PluginListOp>());  // 18
  return r;
}

}  // namespace vostrel::ops::registry
