// "doc.read": one document's title, task-style metadata and body.
#pragma once

#include <string_view>

#include "ops/operation.h"

namespace vostrel::ops::docs {

class DocReadOp final : public ReadOnlyOperation {
 public:
  std::string_view name() const override { return "doc.read"; }
  nlohmann::json input_schema() const override;
  // {body, kind: "doc", metadata (task view or null), path, rel_path, title}.
  // Errors: the path guard's; FS naming the file when it cannot be read;
  // PARSE for an unterminated block or one that is not a YAML mapping.
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
};

}  // namespace vostrel::ops::docs
