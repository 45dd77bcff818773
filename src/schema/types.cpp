/*
 * Gathers the published type descriptions into one list and builds a schema document for each,
 * keyed by the type's name. Entries come either from json::record_of<T>() or from functions in the
 * parser, settings, notifications, activity, index and explorer modules that return a description.
 * The list holds reference_wrappers, so the descriptions are referenced rather than copied.
 */
#include "schema/types.h"

#include <functional>
#include <utility>
#include <vector>

#include "comments/comment.h"
#include "index/admin.h"
#include "json/bound_record.h"
#include "json/schema.h"
#include "notifications/records.h"
#include "ops/activity.h"
#include "ops/docs/doc_create.h"
#include "ops/docs/doc_duplicate.h"
#include "ops/docs/doc_move.h"
#include "ops/explorer/docs_tree.h"
#include "ops/explorer/explorer_node.h"
#include "ops/explorer/folder_create.h"
#include "ops/explorer/folder_delete.h"
#include "ops/explorer/folder_move.h"
#include "parser/doc.h"
#include "parser/epic.h"
#include "parser/milestone.h"
#include "parser/sprint.h"
#include "parser/task.h"
#include "plugins/types.h"
#include "project/schema.h"
#include "settings/records.h"

namespace vostrel::schema::export_ {

// To publish another type, add one entry to this list. Its position in the list does not decide
// where it lands in the result, because the map orders entries by name. The list order matters
// only when two entries report the same name.
std::map<std::string, nlohmann::json> type_schemas() {
  namespace docs = ops::docs;
  namespace explorer = ops::explorer;
  // Each entry names a type's description; the document is titled by it.
  // Grouped by the part of the system the types belong to.
  const std::vector<std::reference_wrapper<const json::NamedType>> published = {
      // The project record and the entity files.
      json::record_of<project::schema::ProjectFile>(),
      json::record_of<project::schema::CustomField>(),
      json::record_of<project::schema::StatusDef>(),
      json::record_of<project::schema::Counters>(),
      parser::task::task_file_record(),
      parser::task::task_metadata_record(),
      parser::task::task_status_type(),
      parser::task::task_priority_type(),
      parser::task::checklist_item_record(),
      parser::task::attachment_record(),
      json::record_of<comments::Comment>(),
      parser::doc::doc_file_record(),
      parser::sprint::sprint_file_record(),
      parser::sprint::sprint_metadata_record(),
      parser::milestone::milestone_file_record(),
      parser::milestone::milestone_metadata_record(),
      parser::epic::epic_file_record(),
      parser::epic::epic_metadata_record(),
      // The per-user settings and the notification records.
      json::record_of<settings::AppSettings>(),
      json::record_of<settings::Identity>(),
      settings::avatar_tone_enum(),
      json::record_of<settings::StartupSettings>(),
      json::record_of<settings::TraySettings>(),
      settings::close_action_enum(),
      settings::language_enum(),
      json::record_of<settings::NotificationSettings>(),
      json::record_of<settings::QuietHoursSettings>(),
      json::record_of<settings::NotificationCategories>(),
      notifications::notify_permission_type(),
      notifications::notification_category_type(),
      json::record_of<notifications::NotifySendInput>(),
      json::record_of<notifications::NotifySendResult>(),
      // The plugin manifest, index health, activity items and explorer nodes.
      ops::activity::activity_item_type(),
      index::admin::admin_index_stats_record(),
      json::record_of<plugins::types::PluginManifest>(),
      json::record_of<docs::DocCreateOutput>(),
      json::record_of<docs::DocMoveOutput>(),
      json::record_of<docs::DocDuplicateOutput>(),
      json::record_of<explorer::FolderCreateOutput>(),
      json::record_of<explorer::FolderDeleteOutput>(),
      json::record_of<explorer::FolderMoveOutput>(),
      json::record_of<explorer::DocTreeNode>(),
      explorer::doc_node_kind_type(),
      json::record_of<explorer::ExplorerNode>(),
      explorer::explorer_node_kind_type(),
  };
  // Keyed by type.name(), so the result is ordered by name and not by the list above.
  std::map<std::string, nlohmann::json> out;
  // map::emplace keeps the first entry for a name, so a later entry reporting the same name is
  // dropped without notice. Each type gets its own document from json::schema_document.
  for (const json::NamedType& type : published) out.emplace(type.name(), json::schema_document(type));
  return out;
}

}  // namespace vostrel::schema::export_
