/*
 * Serves audit.list, a read-only query over the audit log kept in the index database. The
 * bound_record definitions tell the json layer how to decode AuditListInput and encode
 * AuditEntryDto, and the same bindings back input_schema and output_schema. execute copies the
 * decoded filters into an AuditFilter and runs list_summaries through the indexer connection. It
 * then maps each summary through to_dto into a JSON array. The AuditWriter is not used.
 */
#include "ops/reads/audit_list.h"

#include "json/schema.h"
#include "ops/context.h"

namespace vostrel::ops::reads {

// Selected by overload on std::type_identity. All six fields are optional with a null default, so
// an empty object decodes to an unfiltered request.
const json::BoundRecord<AuditListInput>& bound_record(std::type_identity<AuditListInput>) {
  using I = AuditListInput;
  const auto text = json::Kind::optional(json::Kind::string());
  const auto count = json::Kind::optional(json::Kind::usize());
  // A function-local static, built on the first call and returned to every later caller. The text
  // and count kinds above matter only during that first build.
  static const auto r = json::BoundRecord<I>("AuditListInput")
                            .field("actor", &I::actor, text, json::Default(nullptr))
                            .field("op_name", &I::op_name, text, json::Default(nullptr))
                            .field("since", &I::since, text, json::Default(nullptr))
                            .field("until", &I::until, text, json::Default(nullptr))
                            .field("limit", &I::limit, count, json::Default(nullptr))
                            .field("offset", &I::offset, count, json::Default(nullptr));
  return r;
}

const json::BoundRecord<AuditEntryDto>& bound_record(std::type_identity<AuditEntryDto>) {
  using D = AuditEntryDto;
  // The second constructor argument is description text carried with the record. Unlike the input
  // binding, no field here has a default.
  static const auto r =
      json::BoundRecord<D>("AuditEntryDto",
                           "Wire-shape of an audit log entry. Same fields as [`AuditEntry`] minus the\n"
                           "`undo_data` BLOB (clients shouldn't see undo payloads \u2014 they're opaque\n"
                           "byte arrays meaningful only to the op implementation), plus a `has_undo`\n"
                           "boolean so the UI can show / hide the undo button per row.")
          .field("id", &D::id, json::Kind::string())
          .field("op_name", &D::op_name, json::Kind::string())
          .field("actor", &D::actor, json::Kind::string())
          .field("timestamp", &D::timestamp, json::Kind::string())
          .field("files_changed", &D::files_changed, json::Kind::list(json::Kind::string()))
          .field("has_undo", &D::has_undo, json::Kind::boolean());
  return r;
}

AuditEntryDto to_dto(const index::audit_log::AuditSummary& entry) {
  // Aggregate initialization, so the six summary members must stay in AuditEntryDto's declaration
  // order.
  return AuditEntryDto{entry.id,        entry.op_name,       entry.actor,
                       entry.timestamp, entry.files_changed, entry.has_undo};
}

nlohmann::json AuditListOp::input_schema() const {
  return json::schema_document(json::record_of<AuditListInput>());
}

nlohmann::json AuditListOp::output_schema() const {
  return json::list_schema_document(json::record_of<AuditEntryDto>());
}

Result<nlohmann::json> AuditListOp::execute(const context::OperationContext& ctx, nlohmann::json input,
                                            AuditWriter& /*audit*/) const {
  auto decoded = json::decode_input<AuditListInput>(input);
  if (!decoded) return fail(decoded.error());
  index::audit_log::AuditFilter filter;
  filter.actor = std::move(decoded->actor);
  filter.op_name = std::move(decoded->op_name);
  filter.since = std::move(decoded->since);
  filter.until = std::move(decoded->until);
  // An absent limit or offset stays absent here; list_summaries supplies the defaults and range.
  filter.limit = decoded->limit;
  filter.offset = decoded->offset;

  // The lambda is invoked at once, so the connection object is destroyed as soon as the query
  // returns, before the entries are encoded.
  auto entries = [&]() -> Result<std::vector<index::audit_log::AuditSummary>> {
    auto conn = ctx.indexer.lock();
    if (!conn) return fail(conn.error());
    return index::audit_log::list_summaries(conn->db(), filter);
  }();
  if (!entries) return fail(entries.error());

  nlohmann::json out = nlohmann::json::array();
  // No matching entries yields an empty JSON array, not null.
  for (const auto& entry : *entries) out.push_back(json::encode(to_dto(entry)));
  return out;
}

}  // namespace vostrel::ops::reads
