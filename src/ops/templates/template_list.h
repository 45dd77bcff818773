// "template.list": the templates of one kind.
#pragma once

#include <string_view>

#include "ops/operation.h"

namespace vostrel::ops::templates_ops {

class TemplateListOp final : public ReadOnlyOperation {
 public:
  std::string_view name() const override { return "template.list"; }
  nlohmann::json input_schema() const override;
  // The array of template descriptions, sorted by label; [] without a
  // folder for the kind.
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
};

}  // namespace vostrel::ops::templates_ops
