// "epic.read": one epic file with its task progress.
#pragma once

#include <string>
#include <type_traits>

#include "json/bound_record.h"
#include "ops/operation.h"

namespace vostrel::ops::planning {

struct EpicReadInput {
  std::string id;
};
const json::BoundRecord<EpicReadInput>& bound_record(std::type_identity<EpicReadInput>);

// Read-only. {body, kind "epic", metadata (the epic view), path, progress} of
// epics/<id>.md, found by file name (the front-matter id is not compared).
// Errors: SERDE for the input; INTERNAL "invalid id: ..."; the FS error
// naming the path of a missing or unreadable file; PARSE for a malformed one.
class EpicReadOp final : public ReadOnlyOperation {
 public:
  std::string_view name() const override { return "epic.read"; }
  nlohmann::json input_schema() const override;
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
};

}  // namespace vostrel::ops::planning
