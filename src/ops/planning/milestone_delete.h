// "milestone.delete": removes a milestone file and its index rows.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json/bound_record.h"
#include "ops/planning/delete_operation.h"
#include "ops/planning/planning_files.h"
#include "project/entity_kind.h"

namespace vostrel::ops::planning {

struct MilestoneDeleteInput {
  std::string id;
};
const json::BoundRecord<MilestoneDeleteInput>& bound_record(std::type_identity<MilestoneDeleteInput>);

// The milestone's part of the delete flow (delete_operation.h).
struct MilestoneDelete {
  static constexpr std::string_view name = "milestone.delete";
  static constexpr project::EntityKind kind = project::EntityKind::Milestone;
  using Input = MilestoneDeleteInput;

  // {id, path}; no task is read or counted. Never fails.
  static Result<nlohmann::json> output(const context::OperationContext& ctx, const EntityText& removed);
};

using MilestoneDeleteOp = DeleteOperation<MilestoneDelete>;

}  // namespace vostrel::ops::planning
