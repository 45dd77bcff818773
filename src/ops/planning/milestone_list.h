// "milestone.list": the milestone files in a date window or under a parent.
#pragma once

#include <optional>
#include <string>
#include <type_traits>

#include "json/bound_record.h"
#include "ops/operation.h"
#include "timestamp/timestamp.h"

namespace vostrel::ops::planning {

// Absent or null: no bound, no parent filter.
struct MilestoneListInput {
  std::optional<timestamp::Date> after;   // inclusive lower bound on `date`
  std::optional<timestamp::Date> before;  // inclusive upper bound on `date`
  std::optional<std::string> parent_id;   // plain text, compared exactly
};
const json::BoundRecord<MilestoneListInput>& bound_record(std::type_identity<MilestoneListInput>);

// Read-only. One item per milestone file (the milestone view with "path"),
// in file-name order; files that cannot be read or parsed are left out, and
// so is every milestone outside the window or without exactly that parent.
// Errors: SERDE for the input (a date that does not read included), the
// listing's FS error.
class MilestoneListOp final : public ReadOnlyOperation {
 public:
  std::string_view name() const override { return "milestone.list"; }
  nlohmann::json input_schema() const override;
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
};

}  // namespace vostrel::ops::planning
