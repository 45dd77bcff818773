// "sprint.list": every sprint file with its calendar progress.
#pragma once

#include <type_traits>

#include "json/bound_record.h"
#include "ops/operation.h"

namespace vostrel::ops::planning {

struct SprintListInput {
  bool active_only = false;
};
const json::BoundRecord<SprintListInput>& bound_record(std::type_identity<SprintListInput>);

// Read-only. One item per sprint file (the sprint view with "path" and
// "progress" against today's UTC date, read once per call), in file-name
// order; files that cannot be read or parsed are left out, and with
// `active_only` so is every sprint not running today (start <= today <= end).
// Errors: SERDE for the input, the listing's FS error.
class SprintListOp final : public ReadOnlyOperation {
 public:
  std::string_view name() const override { return "sprint.list"; }
  nlohmann::json input_schema() const override;
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
};

}  // namespace vostrel::ops::planning
