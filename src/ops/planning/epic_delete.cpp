/*
 * Binds the one-field delete input and gives the epic's output step for the shared delete flow.
 * The step reparses the removed file's saved text only to learn the epic's name, then hands that
 * name to output_with_task_count as the task `epic` key.
 */
#include "ops/planning/epic_delete.h"

#include <optional>

#include "parser/epic.h"

namespace vostrel::ops::planning {

const json::BoundRecord<EpicDeleteInput>& bound_record(std::type_identity<EpicDeleteInput>) {
  static const auto r = json::BoundRecord<EpicDeleteInput>("EpicDeleteInput")
                            .field("id", &EpicDeleteInput::id, json::Kind::string());
  return r;
}

Result<nlohmann::json> EpicDelete::output(const context::OperationContext& ctx, const EntityText& removed) {
  // A file that does not parse names no epic, and so no task.
  std::optional<std::string> epic_name;
  if (auto file = parser::parse_epic_str(removed.text, removed.path)) {
    epic_name = std::move(file->metadata.name);
  }
  return output_with_task_count(ctx, removed, index::planning_queries::TaskKey::Epic, epic_name);
}

}  // namespace vostrel::ops::planning
