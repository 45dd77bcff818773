// "epic.list": every epic file with its task progress.
#pragma once

#include <optional>
#include <string>
#include <type_traits>

#include "json/bound_record.h"
#include "ops/operation.h"

namespace vostrel::ops::planning {

struct EpicListInput {
  std::optional<std::string> status;  // absent or null: no filter
};
const json::BoundRecord<EpicListInput>& bound_record(std::type_identity<EpicListInput>);

// Read-only. One item per epic file (the epic view with "path" and
// "progress"), in file-name order; files that cannot be read or parsed are
// left out, and with a status filter so is every epic whose status is not
// exactly that text. Errors: SERDE for the input, the listing's FS error.
class EpicListOp final : public ReadOnlyOperation {
 public:
  std::string_view name() const override { return "epic.list"; }
  nlohmann::json input_schema() const override;
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
};

}  // namespace vostrel::ops::planning
