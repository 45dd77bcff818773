// "graph.read": the knowledge-graph snapshot.
#pragma once

#include "graph/builder.h"
#include "ops/operation.h"

namespace vostrel::ops::reads {

// The decoded input is handed to the graph builder as it is; absent members
// take the builder's defaults there.
using GraphReadInput = graph::builder::GraphReadInput;

// Read-only. Builds the snapshot under the index mutex and returns it as
// {"edges", "nodes"}.
class GraphReadOp final : public ReadOnlyOperation {
 public:
  std::string_view name() const override { return "graph.read"; }
  nlohmann::json input_schema() const override;
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
};

}  // namespace vostrel::ops::reads
