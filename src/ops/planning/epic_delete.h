// "epic.delete": removes an epic file and its index rows, and reports how
// many tasks still name the epic (they are not changed).
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json/bound_record.h"
#include "ops/planning/delete_operation.h"
#include "ops/planning/planning_files.h"
#include "project/entity_kind.h"

namespace vostrel::ops::planning {

struct EpicDeleteInput {
  std::string id;
};
const json::BoundRecord<EpicDeleteInput>& bound_record(std::type_identity<EpicDeleteInput>);

// The epic's part of the delete flow (delete_operation.h).
struct EpicDelete {
  static constexpr std::string_view name = "epic.delete";
  static constexpr project::EntityKind kind = project::EntityKind::Epic;
  using Input = EpicDeleteInput;

  // output_with_task_count for the tasks whose `epic` is exactly the deleted
  // epic's name (none when its file did not parse).
  static Result<nlohmann::json> output(const context::OperationContext& ctx, const EntityText& removed);
};

using EpicDeleteOp = DeleteOperation<EpicDelete>;

}  // namespace vostrel::ops::planning
