#include "ops/reads/graph_read.h"

#include "graph/types.h"
#include "json/schema.h"
#include "ops/context.h"

namespace vostrel::ops::reads {

namespace {

namespace types = graph::types;

// The enumerations as record descriptions, built from the graph module's own
// names (and the one documented relation's text) so the two never drift.
const json::Enumeration& node_kind_type() {
  static const json::Enumeration e = [] {
    json::Enumeration kinds("NodeKind");
    for (auto kind : types::kAllNodeKinds) kinds.value(std::string(types::to_string(kind)));
    return kinds;
  }();
  return e;
}

const json::Enumeration& relation_type() {
  static const json::Enumeration e = [] {
    json::Enumeration relations("Relation");
    nlohmann::json published = types::relation_schema();
    for (auto relation : types::kAllRelations) {
      std::string name(types::to_string(relation));
      std::string description;
      for (const auto& shape : published["oneOf"]) {
        if (shape.value("const", "") == name) description = shape.value("description", "");
      }
      relations.value(name, description);
    }
    return relations;
  }();
  return e;
}

}  // namespace

const json::Record& graph_read_input() {
  static const json::Record r =
      json::Record("GraphReadInput")
          .field("focus_id", json::Kind::optional(json::Kind::string()), json::Default(nullptr))
          .field("depth", json::Kind::optional(json::Kind::u32()), json::Default(nullptr))
          .field("kinds", json::Kind::optional(json::Kind::list(json::Kind::ref(node_kind_type()))),
                 json::Default(nullptr))
          .field("relations",
                 json::Kind::optional(json::Kind::list(json::Kind::ref(relation_type()))),
                 json::Default(nullptr));
  return r;
}

Result<GraphReadInput> decode_graph_read_input(const nlohmann::json& input) {
  auto fields = graph_read_input().decode_input(input);
  if (!fields) return fail(fields.error());
  GraphReadInput out;
  out.focus_id = fields->opt_string("focus_id");
  if (auto depth = fields->opt_number("depth")) out.depth = static_cast<std::uint32_t>(*depth);
  if (fields->given("kinds")) {
    out.kinds.emplace();
    for (const auto& name : fields->strings("kinds")) {
      auto kind = types::node_kind_from_json(name);
      if (!kind) return fail(kind.error());
      out.kinds->push_back(*kind);
    }
  }
  if (fields->given("relations")) {
    out.relations.emplace();
    for (const auto& name : fields->strings("relations")) {
      auto relation = types::relation_from_json(name);
      if (!relation) return fail(relation.error());
      out.relations->push_back(*relation);
    }
  }
  return out;
}

nlohmann::json GraphReadOp::input_schema() const {
  return json::schema_document(graph_read_input());
}

Result<nlohmann::json> GraphReadOp::execute(const context::OperationContext& ctx,
                                            nlohmann::json input, AuditWriter& /*audit*/) const {
  auto decoded = decode_graph_read_input(input);
  if (!decoded) return fail(decoded.error());
  auto conn = ctx.indexer.lock();
  if (!conn) return fail(conn.error());
  auto snapshot = graph::builder::build_snapshot(conn->db(), *decoded);
  if (!snapshot) return fail(snapshot.error());
  return nlohmann::json(*snapshot);
}

}  // namespace vostrel::ops::reads
