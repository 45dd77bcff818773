#include "graph/builder.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "parser/reader.h"
#include "timestamp/timestamp.h"

namespace vostrel::graph::builder {

namespace {

using index::sqlite::Database;
using index::sqlite::Statement;
using types::GraphEdge;
using types::GraphNode;
using types::NodeKind;
using types::Relation;

constexpr std::uint32_t kDefaultDepth = 2;
constexpr std::uint32_t kMaxDepth = 3;

// Runs `sql` and hands every row to `on_row`; any failure is the INDEX error.
Status for_each_row(Database& db, std::string_view sql,
                    const std::function<void(const Statement&)>& on_row) {
  auto st = db.prepare(sql);
  if (!st) return fail(into_err(st.error()));
  while (true) {
    auto row = st->step();
    if (!row) return fail(into_err(row.error()));
    if (!*row) return {};
    on_row(*st);
  }
}

// The earliest task creation time, else the current time. Never fails.
std::string fallback_time(Database& db) {
  std::optional<std::string> earliest;
  Status status = for_each_row(db, "SELECT MIN(created_at) FROM tasks",
                               [&](const Statement& st) { earliest = st.column_optional_text(0); });
  if (status && earliest && !earliest->empty()) return *earliest;
  return timestamp::format_index(timestamp::now());
}

std::optional<std::string> non_empty(std::optional<std::string> text) {
  if (text && text->empty()) return std::nullopt;
  return text;
}

Status read_nodes(Database& db, const std::unordered_set<NodeKind>& kinds,
                  const std::string& fallback, std::vector<GraphNode>& nodes) {
  if (kinds.contains(NodeKind::Task)) {
    Status s = for_each_row(
        db, "SELECT id, title, status, priority, created_at FROM tasks ORDER BY id",
        [&](const Statement& st) {
          nodes.push_back(GraphNode{.id = st.column_text(0),
                                    .kind = NodeKind::Task,
                                    .label = st.column_text(1),
                                    .status = non_empty(st.column_text(2)),
                                    .priority = vostrel::parser::parse_priority(st.column_text(3)),
                                    .color = std::nullopt,
                                    .created_at = st.column_text(4)});
        });
    if (!s) return s;
  }
  if (kinds.contains(NodeKind::Doc)) {
    Status s = for_each_row(
        db,
        "SELECT path, COALESCE(title, path), COALESCE(created_at, updated_at) FROM docs ORDER BY "
        "path",
        [&](const Statement& st) {
          nodes.push_back(GraphNode{.id = st.column_text(0),
                                    .kind = NodeKind::Doc,
                                    .label = st.column_text(1),
                                    .created_at = st.column_text(2)});
        });
    if (!s) return s;
  }
  if (kinds.contains(NodeKind::Tag)) {
    Status s = for_each_row(
        db,
        "SELECT tg.name, MIN(t.created_at) FROM tags tg LEFT JOIN task_tags tt ON tt.tag = "
        "tg.name LEFT JOIN tasks t ON t.id = tt.task_id GROUP BY tg.name ORDER BY tg.name",
        [&](const Statement& st) {
          std::string name = st.column_text(0);
          nodes.push_back(GraphNode{.id = "tag:" + name,
                                    .kind = NodeKind::Tag,
                                    .label = "#" + name,
                                    .created_at = non_empty(st.column_optional_text(1))
                                                      .value_or(fallback)});
        });
    if (!s) return s;
  }
  if (kinds.contains(NodeKind::Epic)) {
    // Epics carry their workflow status too, when they have one.
    Status s = for_each_row(
        db,
        "SELECT id, name, status, color, COALESCE(created_at, updated_at) FROM epics ORDER BY "
        "name",
        [&](const Statement& st) {
          nodes.push_back(GraphNode{
              .id = "epic:" + st.column_text(0),
              .kind = NodeKind::Epic,
              .label = st.column_text(1),
              .status = non_empty(st.column_optional_text(2)),
              .color = non_empty(st.column_optional_text(3)),
              .created_at = non_empty(st.column_optional_text(4)).value_or(fallback)});
        });
    if (!s) return s;
  }
  return {};
}

// A node's creation time as stored, and as an instant when it reads as
// RFC 3339 (parsed once per node, not once per edge).
struct NodeTime {
  std::string_view text;
  std::optional<timestamp::Timestamp> instant;
};
using NodeTimes = std::unordered_map<std::string_view, NodeTime>;

// The target's time when both times read and the target is strictly later;
// otherwise the source's. Texts stay as stored.
std::string edge_time(const NodeTime& source, const NodeTime& target) {
  if (source.instant && target.instant && *source.instant < *target.instant) {
    return std::string(target.text);
  }
  return std::string(source.text);
}

struct EdgeQuery {
  Relation relation;
  std::string_view sql;
  std::string_view id_prefix;
  // Source and target node ids from one row.
  std::pair<std::string, std::string> (*endpoints)(const Statement&);
};

const EdgeQuery kEdgeQueries[] = {
    {Relation::DependsOn, "SELECT task_id, depends_on FROM dependencies ORDER BY task_id, depends_on",
     "dep:",
     [](const Statement& st) { return std::pair(st.column_text(0), st.column_text(1)); }},
    {Relation::Wikilink, "SELECT src_id, target_id FROM wikilinks ORDER BY src_id, target_id",
     "wiki:",
     [](const Statement& st) { return std::pair(st.column_text(0), st.column_text(1)); }},
    {Relation::TagMember, "SELECT task_id, tag FROM task_tags ORDER BY task_id, tag", "tag:",
     [](const Statement& st) { return std::pair(st.column_text(0), "tag:" + st.column_text(1)); }},
    {Relation::EpicMember,
     "SELECT e.id, e.name, t.id FROM epics e JOIN tasks t ON t.epic = e.name ORDER BY e.id, t.id",
     "",  // the source, "epic:" + id, already starts the edge id
     [](const Statement& st) { return std::pair("epic:" + st.column_text(0), st.column_text(2)); }},
};

Status read_edges(Database& db, const std::unordered_set<Relation>& relations,
                  const std::vector<GraphNode>& nodes, std::vector<GraphEdge>& edges) {
  NodeTimes times;
  times.reserve(nodes.size());
  for (const GraphNode& node : nodes) {
    auto instant = timestamp::parse_rfc3339(node.created_at);
    times.emplace(node.id, NodeTime{node.created_at, instant ? std::optional(*instant) : std::nullopt});
  }
  for (const EdgeQuery& query : kEdgeQueries) {
    if (!relations.contains(query.relation)) continue;
    Status s = for_each_row(db, query.sql, [&](const Statement& st) {
      auto [source, target] = query.endpoints(st);
      auto source_time = times.find(source);
      auto target_time = times.find(target);
      if (source_time == times.end() || target_time == times.end()) return;
      std::string created_at = edge_time(source_time->second, target_time->second);
      std::string id = std::string(query.id_prefix) + source + "->" + target;
      edges.push_back(GraphEdge{.id = std::move(id),
                                .source = std::move(source),
                                .target = std::move(target),
                                .relation = query.relation,
                                .created_at = std::move(created_at)});
    });
    if (!s) return s;
  }
  return {};
}

}  // namespace

VostrelError into_err(const VostrelError& db_error) { return VostrelError::index(db_error.text()); }

std::pair<std::vector<GraphNode>, std::vector<GraphEdge>> bfs_neighborhood(
    const std::vector<GraphNode>& nodes, const std::vector<GraphEdge>& edges,
    const std::string& focus_id, std::uint32_t depth) {
  std::unordered_map<std::string_view, std::vector<std::string_view>> adjacency;
  for (const GraphEdge& edge : edges) {
    adjacency[edge.source].push_back(edge.target);
    adjacency[edge.target].push_back(edge.source);
  }
  std::unordered_set<std::string_view> visited{focus_id};
  std::deque<std::pair<std::string_view, std::uint32_t>> queue{{focus_id, 0}};
  while (!queue.empty()) {
    auto [id, distance] = queue.front();
    queue.pop_front();
    if (distance >= depth) continue;
    auto it = adjacency.find(id);
    if (it == adjacency.end()) continue;
    for (std::string_view neighbour : it->second) {
      if (visited.insert(neighbour).second) queue.emplace_back(neighbour, distance + 1);
    }
  }
  std::pair<std::vector<GraphNode>, std::vector<GraphEdge>> result;
  std::copy_if(nodes.begin(), nodes.end(), std::back_inserter(result.first),
               [&](const GraphNode& n) { return visited.contains(n.id); });
  std::copy_if(edges.begin(), edges.end(), std::back_inserter(result.second),
               [&](const GraphEdge& e) {
                 return visited.contains(e.source) && visited.contains(e.target);
               });
  return result;
}

Result<types::GraphSnapshot> build_snapshot(Database& db, const GraphReadInput& input) {
  std::unordered_set<NodeKind> kinds;
  if (input.kinds) {
    kinds.insert(input.kinds->begin(), input.kinds->end());
  } else {
    kinds.insert(std::begin(types::kAllNodeKinds), std::end(types::kAllNodeKinds));
  }
  std::unordered_set<Relation> relations;
  if (input.relations) {
    relations.insert(input.relations->begin(), input.relations->end());
  } else {
    relations.insert(std::begin(types::kAllRelations), std::end(types::kAllRelations));
  }

  const std::string fallback = fallback_time(db);
  types::GraphSnapshot snapshot;
  if (Status s = read_nodes(db, kinds, fallback, snapshot.nodes); !s) return fail(s.error());
  if (Status s = read_edges(db, relations, snapshot.nodes, snapshot.edges); !s) {
    return fail(s.error());
  }
  if (!input.focus_id) return snapshot;
  std::uint32_t depth = std::min(input.depth.value_or(kDefaultDepth), kMaxDepth);
  auto [nodes, edges] = bfs_neighborhood(snapshot.nodes, snapshot.edges, *input.focus_id, depth);
  return types::GraphSnapshot{std::move(nodes), std::move(edges)};
}

}  // namespace vostrel::graph::builder
