#include "schema/types.h"

#include <functional>
#include <utility>
#include <vector>

#include "comments/comment.h"
#include "json/schema.h"
#include "parser/task.h"
#include "project/schema.h"
#include "settings/records.h"

namespace vostrel::schema::export_ {

std::map<std::string, nlohmann::json> type_schemas() {
  // Each entry names a type's description; the document is titled by it.
  const std::vector<std::reference_wrapper<const json::NamedType>> published = {
      settings::app_settings_record(),
      settings::avatar_tone_enum(),
      settings::close_action_enum(),
      comments::comment_record(),
      project::schema::counters_record(),
      project::schema::custom_field_record(),
      settings::identity_record(),
      settings::language_enum(),
      settings::notification_categories_record(),
      settings::notification_settings_record(),
      project::schema::project_file_record(),
      settings::quiet_hours_settings_record(),
      settings::startup_settings_record(),
      project::schema::status_def_record(),
      parser::task::task_priority_type(),
      parser::task::task_status_type(),
      settings::tray_settings_record(),
  };
  std::map<std::string, nlohmann::json> out;
  for (const json::NamedType& type : published) out.emplace(type.name(), json::schema_document(type));
  return out;
}

}  // namespace vostrel::schema::export_
