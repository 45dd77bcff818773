// "search": full-text and filtered search over the index.
#pragma once

#include "json/record.h"
#include "ops/operation.h"

namespace vostrel::ops::ops_impl {

// {query: string, limit: optional count, include_docs: optional flag}.
const json::Record& search_input();

// Read-only. Passes the query text with empty structured filters (key:value
// terms inside the query still filter); `include_docs` absent or null means
// true; an absent limit stays absent. Returns the hits as a JSON array.
class SearchOp final : public Operation {
 public:
  std::string_view name() const override { return "search"; }
  runner::SideEffectClass side_effect_class() const override {
    return runner::SideEffectClass::ReadOnly;
  }
  nlohmann::json input_schema() const override;
  nlohmann::json output_schema() const override { return any_value_schema(); }
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
  Result<preview::OperationPreview> preview(const context::OperationContext&,
                                            nlohmann::json) const override {
    return empty_preview();
  }
  Status undo(const context::OperationContext&, std::string_view) const override {
    return no_undo();
  }
};

}  // namespace vostrel::ops::ops_impl
