// Builds the knowledge graph from the index tables: task, document, tag and
// epic nodes; dependency, wiki-link, tag and epic-membership edges; filtered
// by kind and relation and optionally cut to the neighbourhood of one node.
// Reads only; the caller holds the index mutex.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "error/error.h"
#include "graph/types.h"
#include "index/sqlite.h"
#include "json/bound_record.h"

namespace vostrel::graph::builder {

// What the graph read asks for. Absent members take the builder's defaults;
// a given list is used as is, even when empty.
struct GraphReadInput {
  std::optional<std::string> focus_id{};                    // absent: the whole graph
  std::optional<std::uint32_t> depth{};                     // absent: 2; above 3: 3
  std::optional<std::vector<types::NodeKind>> kinds{};      // absent: all four
  std::optional<std::vector<types::Relation>> relations{};  // absent: all four
};
// Its record description, "GraphReadInput" (every field optional).
const json::BoundRecord<GraphReadInput>& bound_record(std::type_identity<GraphReadInput>);

// Reads the nodes of the selected kinds, then the edges of the selected
// relations whose endpoints are both among those nodes (other rows are
// skipped silently), and, with a focus, keeps its neighbourhood. A failing
// node or edge query is the INDEX error; a focus that is no node gives an
// empty snapshot.
Result<types::GraphSnapshot> build_snapshot(index::sqlite::Database& db, const GraphReadInput& input);

// The nodes and edges within `depth` edges of `focus_id`, ignoring edge
// direction, in their original order. Edges whose two endpoints are both
// within the depth are kept, even between two nodes at the full depth.
std::pair<std::vector<types::GraphNode>, std::vector<types::GraphEdge>> bfs_neighborhood(
    const std::vector<types::GraphNode>& nodes, const std::vector<types::GraphEdge>& edges,
    const std::string& focus_id, std::uint32_t depth);

// The INDEX error carrying a database error's own message.
VostrelError into_err(const VostrelError& db_error);

}  // namespace vostrel::graph::builder
