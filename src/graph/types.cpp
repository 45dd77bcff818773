/*
 * Maps the graph's node kinds and relations to and from their JSON names, and writes nodes, edges
 * and snapshots as JSON. The two name tables are indexed by enumerator value. to_string is
 * therefore a plain array lookup, and reading a name yields its position, which is cast back to
 * the enumeration. Reading accepts either a bare string or a one-key object whose value is null.
 * Every other form becomes a SERDE error built with the json/messages helpers.
 */
#include "graph/types.h"

#include <algorithm>
#include <span>

#include "json/messages.h"

namespace vostrel::graph::types {

namespace {

// The order must match the declaration order of NodeKind and Relation, because a name's position
// is its enumerator's value.
constexpr std::string_view kNodeKindNames[] = {"task", "doc", "tag", "epic"};
constexpr std::string_view kRelationNames[] = {"depends-on", "wikilink", "tag-member", "epic-member"};

// Index of `name` among `names`, or the SERDE unknown-variant error.
Result<std::size_t> variant_index(std::string_view name, std::span<const std::string_view> names) {
  auto it = std::find(names.begin(), names.end(), name);
  if (it != names.end()) return static_cast<std::size_t>(it - names.begin());
  // The expected-names list always takes exactly four entries, which both tables have.
  return fail(VostrelError::serde(json::unknown_variant(name, {names[0], names[1], names[2], names[3]})));
}

// The externally tagged unit-variant forms: "name" or {"name": null}.
Result<std::size_t> read_variant(const nlohmann::json& value, std::span<const std::string_view> names,
                                 std::string_view enum_name) {
  if (value.is_string()) return variant_index(value.get_ref<const std::string&>(), names);
  if (value.is_object()) {
    // An object such as {"task": null, "doc": null} fails here on its size, before any key is
    // looked at.
    if (value.size() != 1) {
      return fail(VostrelError::serde(json::invalid_length(value.size(), "map with a single key")));
    }
    auto member = value.begin();
    auto index = variant_index(member.key(), names);
    // The key is checked before the value, so {"nope": 1} reports the unknown variant rather than
    // the non-null value.
    if (!index) return index;
    if (!member.value().is_null()) {
      return fail(VostrelError::serde(json::invalid_type(member.value(), "unit variant")));
    }
    return index;
  }
  return fail(VostrelError::serde(json::invalid_type(value, "enum " + std::string(enum_name))));
}

}  // namespace

std::string_view to_string(NodeKind kind) { return kNodeKindNames[static_cast<std::size_t>(kind)]; }

std::string_view to_string(Relation relation) { return kRelationNames[static_cast<std::size_t>(relation)]; }

Result<NodeKind> node_kind_from_json(const nlohmann::json& value) {
  auto index = read_variant(value, kNodeKindNames, "NodeKind");
  if (!index) return fail(index.error());
  return static_cast<NodeKind>(*index);
}

Result<Relation> relation_from_json(const nlohmann::json& value) {
  auto index = read_variant(value, kRelationNames, "Relation");
  if (!index) return fail(index.error());
  return static_cast<Relation>(*index);
}

// The four names are written out here rather than taken from kNodeKindNames.
nlohmann::json node_kind_schema() { return {{"type", "string"}, {"enum", {"task", "doc", "tag", "epic"}}}; }

nlohmann::json relation_schema() {
  return {{"oneOf",
           {{{"type", "string"}, {"enum", {"depends-on", "wikilink", "tag-member"}}},
            {{"type", "string"},
             {"const", "epic-member"},
             {"description",
              "Epic membership. Direction is epic \u2192 task (source = epic, target = task)."}}}}};
}

void to_json(nlohmann::json& out, const GraphNode& node) {
  out = nlohmann::json::object();
  // Absent optional members are left out of the object rather than written as null.
  if (node.color) out["color"] = *node.color;
  out["created_at"] = node.created_at;
  out["id"] = node.id;
  out["kind"] = to_string(node.kind);
  out["label"] = node.label;
  // The priority's text comes from the task parser's own to_string for TaskPriority.
  if (node.priority) out["priority"] = vostrel::parser::task::to_string(*node.priority);
  if (node.status) out["status"] = *node.status;
}

void to_json(nlohmann::json& out, const GraphEdge& edge) {
  out = nlohmann::json{{"created_at", edge.created_at},
                       {"id", edge.id},
                       {"relation", to_string(edge.relation)},
                       {"source", edge.source},
                       {"target", edge.target}};
}

void to_json(nlohmann::json& out, const GraphSnapshot& snapshot) {
  // The node and edge vectors are written through the to_json overloads above, one element at a
  // time.
  out = nlohmann::json{{"edges", snapshot.edges}, {"nodes", snapshot.nodes}};
}

}  // namespace vostrel::graph::types
