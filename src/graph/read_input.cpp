// The record description of a graph read: the enumerations are built from
// this module's own names (and the one documented relation's text) so the two
// never drift.
#include "graph/builder.h"
#include "graph/types.h"

namespace vostrel::graph::builder {

namespace {

// Built once, on first use, from kAllNodeKinds, so the values follow declaration order: task, doc,
// tag, epic.
const json::Enumeration& node_kind_type() {
  static const json::Enumeration e = [] {
    json::Enumeration kinds("NodeKind");
    for (auto kind : types::kAllNodeKinds) kinds.value(std::string(types::to_string(kind)));
    return kinds;
  }();
  return e;
}

// Each relation takes its name from to_string and its description from the matching "const" shape
// of relation_schema's oneOf. The first three names sit in an "enum" list instead, so they get an
// empty description.
const json::Enumeration& relation_type() {
  static const json::Enumeration e = [] {
    json::Enumeration relations("Relation");
    nlohmann::json published = types::relation_schema();
    for (auto relation : types::kAllRelations) {
      std::string name(types::to_string(relation));
      std::string description;
      for (const auto& shape : published["oneOf"]) {
        // value returns "" for a missing "const", so a shape that only has an "enum" never matches
        // a name.
        if (shape.value("const", "") == name) description = shape.value("description", "");
      }
      relations.value(name, description);
    }
    return relations;
  }();
  return e;
}

}  // namespace

const json::BoundRecord<GraphReadInput>& bound_record(std::type_identity<GraphReadInput>) {
  using In = GraphReadInput;
  using json::Default;
  using json::Kind;
  // Every field is optional with a null default, so an absent member stays nullopt and the builder
  // applies its own defaults.
  static const auto r =
      json::BoundRecord<In>("GraphReadInput")
          .field("focus_id", &In::focus_id, Kind::optional(Kind::string()), Default(nullptr))
          .field("depth", &In::depth, Kind::optional(Kind::u32()), Default(nullptr))
          .field("kinds", &In::kinds, Kind::optional(Kind::list(Kind::ref(node_kind_type()))),
                 Default(nullptr))
          .field("relations", &In::relations, Kind::optional(Kind::list(Kind::ref(relation_type()))),
                 Default(nullptr));
  return r;
}

}  // namespace vostrel::graph::builder
