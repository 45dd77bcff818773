// "sprint.read": one sprint file with its calendar progress.
#pragma once

#include <string>
#include <type_traits>

#include "json/bound_record.h"
#include "ops/operation.h"

namespace vostrel::ops::planning {

struct SprintReadInput {
  std::string id;
};
const json::BoundRecord<SprintReadInput>& bound_record(std::type_identity<SprintReadInput>);

// Read-only. {body, kind "sprint", metadata (the sprint view), path,
// progress against today's UTC date} of sprints/<id>.md, found by file name.
// Errors: SERDE for the input; INTERNAL "invalid id: ..."; the FS error
// naming the path of a missing or unreadable file; PARSE for a malformed one.
class SprintReadOp final : public ReadOnlyOperation {
 public:
  std::string_view name() const override { return "sprint.read"; }
  nlohmann::json input_schema() const override;
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
};

}  // namespace vostrel::ops::planning
