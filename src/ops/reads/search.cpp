#include "ops/reads/search.h"

#include "json/schema.h"
#include "ops/context.h"
#include "search/search.h"

namespace vostrel::ops::reads {

const json::Record& search_input() {
  static const json::Record r =
      json::Record("SearchInput")
          .field("query", json::Kind::string())
          .field("limit", json::Kind::optional(json::Kind::usize()), json::Default(nullptr))
          .field("include_docs", json::Kind::optional(json::Kind::boolean()),
                 json::Default(nullptr));
  return r;
}

nlohmann::json SearchOp::input_schema() const { return json::schema_document(search_input()); }

Result<nlohmann::json> SearchOp::execute(const context::OperationContext& ctx,
                                         nlohmann::json input, AuditWriter& /*audit*/) const {
  auto fields = search_input().decode_input(input);
  if (!fields) return fail(fields.error());
  search::SearchOptions options;
  options.limit = fields->opt_number("limit");
  options.include_docs = fields->opt_boolean("include_docs").value_or(true);

  auto conn = ctx.indexer.lock();
  if (!conn) return fail(conn.error());
  auto hits = search::search(conn->db(), fields->string("query"), search::SearchFilters{}, options);
  if (!hits) return fail(hits.error());
  // Converted while the mutex is still held, as the search's result is.
  return nlohmann::json(*hits);
}

}  // namespace vostrel::ops::reads
