// "doc.update": replaces a document's body, keeping its front matter.
#pragma once

#include <string_view>

#include "ops/operation.h"

namespace vostrel::ops::docs {

class DocUpdateOp final : public Operation {
 public:
  std::string_view name() const override { return "doc.update"; }
  runner::SideEffectClass side_effect_class() const override { return runner::SideEffectClass::Mutating; }
  nlohmann::json input_schema() const override;
  nlohmann::json output_schema() const override { return any_value_schema(); }
  // Output {path, rel_path}. A file whose first line ends in CR LF is
  // written with CR LF throughout, the new body included. The file is
  // written and audited even when its text does not change. A file that is
  // not UTF-8 is refused (FS) before anything is written. Undo record:
  // {path, before}.
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
  // One "update" change whose after text is what execute would write.
  Result<preview::OperationPreview> preview(const context::OperationContext& ctx,
                                            nlohmann::json input) const override;
  // Writes `before` back (the path confined to the docs folder); the index
  // is left describing the updated text.
  Status undo(const context::OperationContext& ctx, std::string_view undo_data) const override;
};

}  // namespace vostrel::ops::docs
