// "doc.delete": deletes a document file and its index rows.
#pragma once

#include <string_view>

#include "ops/operation.h"

namespace vostrel::ops::docs {

class DocDeleteOp final : public Operation {
 public:
  std::string_view name() const override { return "doc.delete"; }
  runner::SideEffectClass side_effect_class() const override { return runner::SideEffectClass::Mutating; }
  nlohmann::json input_schema() const override;
  nlohmann::json output_schema() const override { return any_value_schema(); }
  // Output {path, rel_path}. The file is read whole first (it becomes the
  // undo record's `before`), so a file that is not UTF-8 stays in place. A
  // file over the read bound is deleted all the same, as nothing else can
  // get rid of it, and its audit entry has no undo record.
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
  // One "delete" change with the current text (none for a file over the
  // read bound); deletes nothing.
  Result<preview::OperationPreview> preview(const context::OperationContext& ctx,
                                            nlohmann::json input) const override;
  // Writes the text back (the folder must still exist) and re-indexes it.
  Status undo(const context::OperationContext& ctx, std::string_view undo_data) const override;
};

}  // namespace vostrel::ops::docs
