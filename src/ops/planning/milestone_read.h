// "milestone.read": one milestone file.
#pragma once

#include <string>
#include <type_traits>

#include "json/bound_record.h"
#include "ops/operation.h"

namespace vostrel::ops::planning {

struct MilestoneReadInput {
  std::string id;
};
const json::BoundRecord<MilestoneReadInput>& bound_record(std::type_identity<MilestoneReadInput>);

// Read-only. {body, kind "milestone", metadata (the milestone view), path} of
// milestones/<id>.md, found by file name. Errors: SERDE for the input;
// INTERNAL "invalid id: ..."; the FS error naming the path of a missing or
// unreadable file; PARSE for a malformed one.
class MilestoneReadOp final : public ReadOnlyOperation {
 public:
  std::string_view name() const override { return "milestone.read"; }
  nlohmann::json input_schema() const override;
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
};

}  // namespace vostrel::ops::planning
