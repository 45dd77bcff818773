// The built-in operations, one line each, in the fixed registration order.
#include <memory>

#include "ops/docs/doc_delete.h"
#include "ops/docs/doc_read.h"
#include "ops/docs/doc_update.h"
#include "ops/project/update_fields.h"
#include "ops/project/update_image.h"
#include "ops/project/update_statuses.h"
#include "ops/reads/graph_read.h"
#include "ops/reads/search.h"
#include "ops/tasks/task_create.h"
#include "ops/tasks/task_delete.h"
#include "ops/tasks/task_read.h"
#include "ops/tasks/task_update.h"
#include "ops/templates/template_instantiate.h"
#include "ops/templates/template_list.h"
#include "ops/registry.h"

namespace vostrel::ops::registry {

Registry default_registry() {
  Registry r;
  r.register_op(std::make_shared<reads::SearchOp>());     // 1
  r.register_op(std::make_shared<tasks::TaskCreateOp>());  // 2
  r.register_op(std::make_shared<tasks::TaskUpdateOp>());  // 3
  r.register_op(std::make_shared<tasks::TaskReadOp>());    // 4
  r.register_op(std::make_shared<docs::DocReadOp>());      // 5
  r.register_op(std::make_shared<docs::DocUpdateOp>());    // 6
  r.register_op(std::make_shared<tasks::TaskDeleteOp>());  // 5
  r.register_op(std::make_shared<docs::DocDeleteOp>());    // 8
  r.register_op(std::make_shared<project_settings::ProjectUpdateFieldsOp>());    // 9
  r.register_op(std::make_shared<project_settings::ProjectUpdateStatusesOp>());  // 10
  r.register_op(std::make_shared<project_settings::ProjectUpdateImageOp>());     // 11
  r.register_op(std::make_shared<reads::GraphReadOp>());  // 12
  r.register_op(std::make_shared<templates_ops::TemplateListOp>());             // 13
  r.register_op(std::make_shared<templates_ops::TemplateInstantiateTaskOp>());  // 14
  r.register_op(std::make_shared<templates_ops::TemplateInstantiateDocOp>());   // 15
  return r;
}

}  // namespace vostrel::ops::registry
