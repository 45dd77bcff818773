// "search": full-text and filtered search over the index.
#pragma once

#include "json/record.h"
#include "ops/operation.h"

namespace vostrel::ops::reads {

// {query: string, limit: optional count, include_docs: optional flag}.
const json::Record& search_input();

// Read-only. Passes the query text with empty structured filters (key:value
// terms inside the query still filter); `include_docs` absent or null means
// true; an absent limit stays absent. Returns the hits as a JSON array.
class SearchOp final : public ReadOnlyOperation {
 public:
  std::string_view name() const override { return "search"; }
  nlohmann::json input_schema() const override;
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
};

}  // namespace vostrel::ops::reads
