// "sprint.delete": removes a sprint file and its index rows, and reports how
// many tasks still name the sprint (they are not changed).
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json/bound_record.h"
#include "ops/planning/delete_operation.h"
#include "ops/planning/planning_files.h"
#include "project/entity_kind.h"

namespace vostrel::ops::planning {

struct SprintDeleteInput {
  std::string id;
};
const json::BoundRecord<SprintDeleteInput>& bound_record(std::type_identity<SprintDeleteInput>);

// The sprint's part of the delete flow (delete_operation.h).
struct SprintDelete {
  static constexpr std::string_view name = "sprint.delete";
  static constexpr project::EntityKind kind = project::EntityKind::Sprint;
  using Input = SprintDeleteInput;

  // output_with_task_count for the tasks whose `sprint` is exactly the
  // deleted sprint's name (none when its file did not parse).
  static Result<nlohmann::json> output(const context::OperationContext& ctx, const EntityText& removed);
};

using SprintDeleteOp = DeleteOperation<SprintDelete>;

}  // namespace vostrel::ops::planning
