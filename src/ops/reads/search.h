// "search": full-text and filtered search over the index.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/bound_record.h"
#include "ops/operation.h"

namespace vostrel::ops::reads {

struct SearchInput {
  std::string query;
  std::optional<std::uint64_t> limit;
  std::optional<bool> include_docs;
};
const json::BoundRecord<SearchInput>& bound_record(std::type_identity<SearchInput>);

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
