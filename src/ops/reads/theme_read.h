// "theme.read": one theme's whole manifest.
#pragma once

#include <string>

#include "json/bound_record.h"
#include "ops/operation.h"

namespace vostrel::ops::reads {

struct ThemeReadInput {
  std::string id;
};
const json::BoundRecord<ThemeReadInput>& bound_record(std::type_identity<ThemeReadInput>);

// Read-only. Returns the manifest of theme `id` as a JSON object (members the
// manifest does not set left out): the project's theme file of that id, else
// the built-in theme. An unknown id is INTERNAL "theme not found: {id}".
class ThemeReadOp final : public ReadOnlyOperation {
 public:
  std::string_view name() const override { return "theme.read"; }
  nlohmann::json input_schema() const override;
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
};

}  // namespace vostrel::ops::reads
