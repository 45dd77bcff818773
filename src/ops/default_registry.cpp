// The built-in operations, one line each, numbered by their place in the
// registration order.
#include <memory>

#include "ops/docs/doc_create.h"
#include "ops/docs/doc_delete.h"
#include "ops/docs/doc_duplicate.h"
#include "ops/docs/doc_move.h"
#include "ops/docs/doc_read.h"
#include "ops/docs/doc_update.h"
#include "ops/explorer/docs_tree.h"
#include "ops/explorer/explorer_tree.h"
#include "ops/explorer/folder_create.h"
#include "ops/explorer/folder_delete.h"
#include "ops/explorer/folder_move.h"
#include "ops/index/index_rebuild.h"
#include "ops/index/index_reconcile.h"
#include "ops/planning/epic_activity.h"
#include "ops/planning/epic_create.h"
#include "ops/planning/epic_delete.h"
#include "ops/planning/epic_list.h"
#include "ops/planning/epic_read.h"
#include "ops/planning/epic_update.h"
#include "ops/planning/milestone_create.h"
#include "ops/planning/milestone_delete.h"
#include "ops/planning/milestone_list.h"
#include "ops/planning/milestone_read.h"
#include "ops/planning/milestone_update.h"
#include "ops/planning/sprint_create.h"
#include "ops/planning/sprint_delete.h"
#include "ops/planning/sprint_list.h"
#include "ops/planning/sprint_read.h"
#include "ops/planning/sprint_update.h"
#include "ops/project/update_fields.h"
#include "ops/project/update_image.h"
#include "ops/project/update_statuses.h"
#include "ops/reads/audit_list.h"
#include "ops/reads/graph_read.h"
#include "ops/reads/plugin_list.h"
#include "ops/reads/project_export.h"
#include "ops/reads/search.h"
#include "ops/reads/theme_list.h"
#include "ops/reads/theme_read.h"
#include "ops/registry.h"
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
#include "ops/tasks/task_list_by_epic.h"
#include "ops/tasks/task_list_by_sprint.h"
#include "ops/tasks/task_read.h"
#include "ops/tasks/task_update.h"
#include "ops/templates/template_instantiate.h"
#include "ops/templates/template_list.h"

namespace vostrel::ops::registry {

// Builds the registry of all sixty built-in operations, one register_op call each, in a fixed
// order. The trailing number of each line is that operation's place in this order. A new operation
// goes at the end with the next number, so the numbers already given stay the same. The order is
// not grouped by area: task, doc, planning and read operations are mixed together.
Registry default_registry() {
  Registry r;
  // Each operation is built with no arguments and handed over as a shared_ptr, so the registry
  // shares ownership of it. What an operation runs against reaches it on each call through the
  // OperationContext.
  r.register_op(std::make_shared<reads::SearchOp>());                            // 1
  r.register_op(std::make_shared<tasks::TaskCreateOp>());                        // 2
  r.register_op(std::make_shared<tasks::TaskUpdateOp>());                        // 3
  r.register_op(std::make_shared<tasks::TaskReadOp>());                          // 4
  // The doc operations sit apart in the order: read, update and delete here, then create, move and
  // duplicate further down.
  r.register_op(std::make_shared<docs::DocReadOp>());                            // 5
  r.register_op(std::make_shared<docs::DocUpdateOp>());                          // 6
  r.register_op(std::make_shared<tasks::TaskDeleteOp>());                        // 7
  r.register_op(std::make_shared<docs::DocDeleteOp>());                          // 8
  r.register_op(std::make_shared<project_settings::ProjectUpdateFieldsOp>());    // 9
  r.register_op(std::make_shared<project_settings::ProjectUpdateStatusesOp>());  // 10
  r.register_op(std::make_shared<project_settings::ProjectUpdateImageOp>());     // 11
  r.register_op(std::make_shared<reads::GraphReadOp>());                         // 12
  r.register_op(std::make_shared<planning::SprintCreateOp>());                   // 13
  r.register_op(std::make_shared<planning::SprintListOp>());                     // 14
  r.register_op(std::make_shared<planning::SprintReadOp>());                     // 15
  r.register_op(std::make_shared<planning::SprintUpdateOp>());                   // 16
  r.register_op(std::make_shared<planning::SprintDeleteOp>());                   // 17
  r.register_op(std::make_shared<planning::MilestoneCreateOp>());                // 18
  r.register_op(std::make_shared<planning::MilestoneListOp>());                  // 19
  r.register_op(std::make_shared<planning::MilestoneReadOp>());                  // 20
  r.register_op(std::make_shared<planning::MilestoneUpdateOp>());                // 21
  r.register_op(std::make_shared<planning::MilestoneDeleteOp>());                // 22
  // The epic operations follow the same create, list, read, update, delete pattern as sprints and
  // milestones, with the epic activity feed added after them.
  r.register_op(std::make_shared<planning::EpicCreateOp>());                     // 23
  r.register_op(std::make_shared<planning::EpicListOp>());                       // 24
  r.register_op(std::make_shared<planning::EpicReadOp>());                       // 25
  r.register_op(std::make_shared<planning::EpicUpdateOp>());                     // 26
  r.register_op(std::make_shared<planning::EpicDeleteOp>());                     // 27
  r.register_op(std::make_shared<planning::EpicActivityOp>());                   // 28
  r.register_op(std::make_shared<reads::AuditListOp>());                         // 29
  r.register_op(std::make_shared<reads::ProjectExportOp>());                     // 30
  r.register_op(std::make_shared<tasks::TaskListByEpicOp>());                    // 31
  r.register_op(std::make_shared<tasks::TaskListBySprintOp>());                  // 32
  // Reconcile and rebuild are the only operations from the index_ops namespace.
  r.register_op(std::make_shared<index_ops::IndexReconcileOp>());                // 33
  r.register_op(std::make_shared<index_ops::IndexRebuildOp>());                  // 34
  r.register_op(std::make_shared<tasks::ChecklistAddOp>());                      // 35
  r.register_op(std::make_shared<tasks::ChecklistUpdateOp>());                   // 36
  r.register_op(std::make_shared<tasks::ChecklistToggleOp>());                   // 37
  r.register_op(std::make_shared<tasks::ChecklistDeleteOp>());                   // 38
  r.register_op(std::make_shared<tasks::CommentAddOp>());                        // 39
  r.register_op(std::make_shared<tasks::CommentUpdateOp>());                     // 40
  r.register_op(std::make_shared<tasks::CommentDeleteOp>());                     // 41
  r.register_op(std::make_shared<tasks::CommentListOp>());                       // 42
  r.register_op(std::make_shared<tasks::TaskAttachmentAddOp>());                 // 43
  r.register_op(std::make_shared<tasks::TaskAttachmentRemoveOp>());              // 44
  r.register_op(std::make_shared<tasks::TaskAttachmentReadOp>());                // 45
  r.register_op(std::make_shared<tasks::TaskActivityOp>());                      // 46
  r.register_op(std::make_shared<templates_ops::TemplateListOp>());              // 47
  // The template instantiation step is registered twice, as one operation for tasks and one for
  // docs.
  r.register_op(std::make_shared<templates_ops::TemplateInstantiateTaskOp>());   // 48
  r.register_op(std::make_shared<templates_ops::TemplateInstantiateDocOp>());    // 49
  r.register_op(std::make_shared<reads::ThemeListOp>());                         // 50
  r.register_op(std::make_shared<reads::ThemeReadOp>());                         // 51
  r.register_op(std::make_shared<reads::PluginListOp>());                        // 52
  r.register_op(std::make_shared<docs::DocCreateOp>());                          // 53
  r.register_op(std::make_shared<docs::DocMoveOp>());                            // 54
  r.register_op(std::make_shared<docs::DocDuplicateOp>());                       // 55
  // The folder operations and the two tree reads close the order.
  r.register_op(std::make_shared<explorer::FolderCreateOp>());                   // 56
  r.register_op(std::make_shared<explorer::FolderDeleteOp>());                   // 57
  r.register_op(std::make_shared<explorer::FolderMoveOp>());                     // 58
  r.register_op(std::make_shared<explorer::DocsTreeOp>());                       // 59
  r.register_op(std::make_shared<explorer::ExplorerTreeOp>());                   // 60
  // The registry is returned by value, so each call builds a fresh set of operation objects.
  return r;
}

}  // namespace vostrel::ops::registry
