/*
 * Serves graph.read: decodes the input, builds a graph snapshot from the index database through
 * the indexer connection, and returns the snapshot as JSON.
 */
#include "ops/reads/graph_read.h"

#include "json/schema.h"
#include "ops/context.h"

namespace vostrel::ops::reads {

nlohmann::json GraphReadOp::input_schema() const {
  return json::schema_document(json::record_of<GraphReadInput>());
}

Result<nlohmann::json> GraphReadOp::execute(const context::OperationContext& ctx, nlohmann::json input,
                                            AuditWriter& /*audit*/) const {
  auto decoded = json::decode_input<GraphReadInput>(input);
  if (!decoded) return fail(decoded.error());
  auto conn = ctx.indexer.lock();
  if (!conn) return fail(conn.error());
  auto snapshot = graph::builder::build_snapshot(conn->db(), *decoded);
  if (!snapshot) return fail(snapshot.error());
  // Uses the JSON conversion available for the snapshot type. The AuditWriter is never touched.
  return nlohmann::json(*snapshot);
}

}  // namespace vostrel::ops::reads
