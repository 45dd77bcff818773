/*
 * Binds sprint.delete's single-field {id} input. It builds the output by recovering the sprint's
 * name from the removed file's text and passing it to output_with_task_count with the Sprint task
 * key.
 */
#include "ops/planning/sprint_delete.h"

#include <optional>

#include "parser/sprint.h"

namespace vostrel::ops::planning {

const json::BoundRecord<SprintDeleteInput>& bound_record(std::type_identity<SprintDeleteInput>) {
  static const auto r = json::BoundRecord<SprintDeleteInput>("SprintDeleteInput")
                            .field("id", &SprintDeleteInput::id, json::Kind::string());
  return r;
}

Result<nlohmann::json> SprintDelete::output(const context::OperationContext& ctx, const EntityText& removed) {
  // A file that does not parse names no sprint, and so no task.
  std::optional<std::string> sprint_name;
  // The name comes from reparsing the text as it was read, not from any file on disk. A parse
  // failure leaves sprint_name empty.
  if (auto file = parser::parse_sprint_str(removed.text, removed.path)) {
    sprint_name = std::move(file->metadata.name);
  }
  return output_with_task_count(ctx, removed, index::planning_queries::TaskKey::Sprint, sprint_name);
}

}  // namespace vostrel::ops::planning
