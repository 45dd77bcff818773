// The knowledge graph's records: node and edge kinds, nodes, edges and the
// snapshot. They exist only in memory and as JSON output; the two kinds are
// also read from JSON as the graph read's filters.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "error/error.h"
#include "json/value.h"
#include "parser/task.h"

namespace vostrel::graph::types {

// Declaration order is the order of the JSON names in messages and schemas.
enum class NodeKind { Task, Doc, Tag, Epic };
enum class Relation { DependsOn, Wikilink, TagMember, EpicMember };

inline constexpr NodeKind kAllNodeKinds[] = {NodeKind::Task, NodeKind::Doc, NodeKind::Tag, NodeKind::Epic};
inline constexpr Relation kAllRelations[] = {Relation::DependsOn, Relation::Wikilink, Relation::TagMember,
                                             Relation::EpicMember};

// "task", "doc", "tag", "epic".
std::string_view to_string(NodeKind kind);
// "depends-on", "wikilink", "tag-member", "epic-member".
std::string_view to_string(Relation relation);

// Reads a kind from a JSON name (exact, case-sensitive) or from an object
// whose one key is a name and whose value is null. Anything else is the SERDE
// error (an unknown name lists the four accepted ones).
Result<NodeKind> node_kind_from_json(const nlohmann::json& value);
// As node_kind_from_json, for relations.
Result<Relation> relation_from_json(const nlohmann::json& value);

// The schema definition "NodeKind": a string enumeration of the four names.
nlohmann::json node_kind_schema();
// The schema definition "Relation": a oneOf of the first three names and the
// constant "epic-member", which alone carries a description.
nlohmann::json relation_schema();

struct GraphNode {
  std::string id;  // task id, document path, "tag:" + name, "epic:" + epic id
  NodeKind kind;
  std::string label;
  std::optional<std::string> status{};
  std::optional<vostrel::parser::task::TaskPriority> priority{};
  std::optional<std::string> color{};
  std::string created_at;  // as stored, normally RFC 3339

  bool operator==(const GraphNode&) const = default;
};

struct GraphEdge {
  std::string id;  // "dep:", "wiki:", "tag:" or "epic:" + source + "->" + target
  std::string source;
  std::string target;
  Relation relation;
  std::string created_at;

  bool operator==(const GraphEdge&) const = default;
};

// Every edge's endpoints are nodes of the same snapshot.
struct GraphSnapshot {
  std::vector<GraphNode> nodes;
  std::vector<GraphEdge> edges;

  bool operator==(const GraphSnapshot&) const = default;
};

// JSON forms: snake_case members, absent status, priority and color left out.
void to_json(nlohmann::json& out, const GraphNode& node);
void to_json(nlohmann::json& out, const GraphEdge& edge);
void to_json(nlohmann::json& out, const GraphSnapshot& snapshot);

}  // namespace vostrel::graph::types

// Fields of these kinds hold one of the names above.
template <>
struct vostrel::json::Value<vostrel::graph::types::NodeKind> {
  static std::expected<graph::types::NodeKind, std::string> from(const nlohmann::json& v) {
    auto kind = graph::types::node_kind_from_json(v);
    if (!kind) return std::unexpected(kind.error().text());
    return *kind;
  }
  static nlohmann::json to(graph::types::NodeKind v) { return std::string(graph::types::to_string(v)); }
};

template <>
struct vostrel::json::Value<vostrel::graph::types::Relation> {
  static std::expected<graph::types::Relation, std::string> from(const nlohmann::json& v) {
    auto relation = graph::types::relation_from_json(v);
    if (!relation) return std::unexpected(relation.error().text());
    return *relation;
  }
  static nlohmann::json to(graph::types::Relation v) { return std::string(graph::types::to_string(v)); }
};
