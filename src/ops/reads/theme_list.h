// "theme.list": the themes the project can use.
#pragma once

#include "json/bound_record.h"
#include "ops/operation.h"

namespace vostrel::ops::reads {

// No fields; the operation never looks at its input.
struct ThemeListInput {};
const json::BoundRecord<ThemeListInput>& bound_record(std::type_identity<ThemeListInput>);

// Read-only. Any input is accepted and ignored. Returns the theme summaries
// ({base, builtin, id, name}) as a JSON array sorted by name: the built-in
// themes with the project's own theme files in place of those of their id.
class ThemeListOp final : public ReadOnlyOperation {
 public:
  std::string_view name() const override { return "theme.list"; }
  nlohmann::json input_schema() const override;
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
};

}  // namespace vostrel::ops::reads
