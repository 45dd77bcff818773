// The built-in operations, one line each, in the fixed registration order.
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

Registry default_registry() {
  Registry r;
  r.register_op(std::make_shared<reads::SearchOp>());                            // 1
  r.register_op(std::make_shared<tasks::TaskCreateOp>());                        // 2
  r.register_op(std::make_shared<tasks::TaskUpdateOp>());                        // 3
  r.register_op(std::make_shared<tasks::TaskReadOp>());                          // 4
  r.register_op(std::make_shared<docs::DocReadOp>());                            // 5
  r.register_op(std::make_shared<docs::DocUpdateOp>());                          // 6
  r.register_op(std::make_shared<tasks::TaskDeleteOp>());                        // 5
  r.register_op(std::make_shared<docs::DocDeleteOp>());                          // 8
  r.register_op(std::make_shared<project_settings::ProjectUpdateFieldsOp>());    // 9
  r.register_op(std::make_shared<project_settings::ProjectUpdateStatusesOp>());  // 10
  r.register_op(std::make_shared<project_settings::ProjectUpdateImageOp>());     // 11
  r.register_op(std::make_shared<reads::GraphReadOp>());                         // 12
  r.register_op(std::make_shared<planning::SprintCreateOp>());                   // 29
  r.register_op(std::make_shared<planning::SprintListOp>());                     // 30
  r.register_op(std::make_shared<planning::SprintReadOp>());                     // 31
  r.register_op(std::make_shared<planning::SprintUpdateOp>());                   // 32
  r.register_op(std::make_shared<planning::SprintDeleteOp>());                   // 33
  r.register_op(std::make_shared<planning::MilestoneCreateOp>());                // 34
  r.register_op(std::make_shared<planning::MilestoneListOp>());                  // 35
  r.register_op(std::make_shared<planning::MilestoneReadOp>());                  // 36
  r.register_op(std::make_shared<planning::MilestoneUpdateOp>());                // 37
  r.register_op(std::make_shared<planning::MilestoneDeleteOp>());                // 38
  r.register_op(std::make_shared<planning::EpicCreateOp>());                     // 39
  r.register_op(std::make_shared<planning::EpicListOp>());                       // 40
  r.register_op(std::make_shared<planning::EpicReadOp>());                       // 41
  r.register_op(std::make_shared<planning::EpicUpdateOp>());                     // 42
  r.register_op(std::make_shared<planning::EpicDeleteOp>());                     // 43
  r.register_op(std::make_shared<planning::EpicActivityOp>());                   // 44
  r.register_op(std::make_shared<reads::AuditListOp>());                         // 19
  r.register_op(std::make_shared<reads::ProjectExportOp>());                     // 20
  r.register_op(std::make_shared<tasks::TaskListByEpicOp>());                    // 33
  r.register_op(std::make_shared<tasks::TaskListBySprintOp>());                  // 34
  r.register_op(std::make_shared<index_ops::IndexReconcileOp>());                // 35
  r.register_op(std::make_shared<index_ops::IndexRebuildOp>());                  // 36
  r.register_op(std::make_shared<tasks::ChecklistAddOp>());                      // 21
  r.register_op(std::make_shared<tasks::ChecklistUpdateOp>());                   // 22
  r.register_op(std::make_shared<tasks::ChecklistToggleOp>());                   // 23
  r.register_op(std::make_shared<tasks::ChecklistDeleteOp>());                   // 24
  r.register_op(std::make_shared<tasks::CommentAddOp>());                        // 25
  r.register_op(std::make_shared<tasks::CommentUpdateOp>());                     // 26
  r.register_op(std::make_shared<tasks::CommentDeleteOp>());                     // 27
  r.register_op(std::make_shared<tasks::CommentListOp>());                       // 28
  r.register_op(std::make_shared<tasks::TaskAttachmentAddOp>());                 // 45
  r.register_op(std::make_shared<tasks::TaskAttachmentRemoveOp>());              // 46
  r.register_op(std::make_shared<tasks::TaskAttachmentReadOp>());                // 47
  r.register_op(std::make_shared<tasks::TaskActivityOp>());                      // 48
  r.register_op(std::make_shared<templates_ops::TemplateListOp>());              // 13
  r.register_op(std::make_shared<templates_ops::TemplateInstantiateTaskOp>());   // 14
  r.register_op(std::make_shared<templates_ops::TemplateInstantiateDocOp>());    // 15
  r.register_op(std::make_shared<reads::ThemeListOp>());                         // 16
  r.register_op(std::make_shared<reads::ThemeReadOp>());                         // 17
  r.register_op(std::make_shared<reads::PluginListOp>());                        // 18
  r.register_op(std::make_shared<docs::DocCreateOp>());                          // 53
  r.register_op(std::make_shared<docs::DocMoveOp>());                            // 54
  r.register_op(std::make_shared<docs::DocDuplicateOp>());                       // 55
  r.register_op(std::make_shared<explorer::FolderCreateOp>());                   // 56
  r.register_op(std::make_shared<explorer::FolderDeleteOp>());                   // 57
  r.register_op(std::make_shared<explorer::FolderMoveOp>());                     // 58
  r.register_op(std::make_shared<explorer::DocsTreeOp>());                       // 59
  r.register_op(std::make_shared<explorer::ExplorerTreeOp>());                   // 60
  return r;
}

}  // namespace vostrel::ops::registry
