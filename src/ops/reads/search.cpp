/*
 * Runs the "search" read. It decodes the query, limit and include_docs, and fills SearchOptions
 * from them. It then runs search::search on the locked index connection with default-constructed
 * structured filters. The connection stays locked through the search and the conversion of its
 * hits to JSON.
 */
#include "ops/reads/search.h"

#include "json/schema.h"
#include "ops/context.h"
#include "search/search.h"

namespace vostrel::ops::reads {

const json::BoundRecord<SearchInput>& bound_record(std::type_identity<SearchInput>) {
  using json::Default;
  using json::Kind;
  // limit and include_docs default to null, so a missing member and an explicit null both decode
  // to an empty optional.
  static const auto r =
      json::BoundRecord<SearchInput>("SearchInput")
          .field("query", &SearchInput::query, Kind::string())
          .field("limit", &SearchInput::limit, Kind::optional(Kind::usize()), Default(nullptr))
          .field("include_docs", &SearchInput::include_docs, Kind::optional(Kind::boolean()),
                 Default(nullptr));
  return r;
}

nlohmann::json SearchOp::input_schema() const {
  return json::schema_document(json::record_of<SearchInput>());
}

Result<nlohmann::json> SearchOp::execute(const context::OperationContext& ctx, nlohmann::json input,
                                         AuditWriter& /*audit*/) const {
  auto in = json::decode_input<SearchInput>(input);
  if (!in) return fail(in.error());
  search::SearchOptions options;
  options.limit = in->limit;
  // value_or(true): include_docs only turns documents off when it is explicitly false.
  options.include_docs = in->include_docs.value_or(true);

  // The lock is released when conn goes out of scope, which is after the return value is built.
  auto conn = ctx.indexer.lock();
  if (!conn) return fail(conn.error());
  auto hits = search::search(conn->db(), in->query, search::SearchFilters{}, options);
  if (!hits) return fail(hits.error());
  // Converted while the mutex is still held, as the search's result is.
  return nlohmann::json(*hits);
}

}  // namespace vostrel::ops::reads
