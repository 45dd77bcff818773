#include "graph/builder.h"

#include <algorithm>
#include <deque>
#include <initializer_list>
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

constexpr std::string_view kEarliestTaskSql = "SELECT MIN(created_at) FROM tasks";
constexpr std::string_view kTaskNodesSql =
    "SELECT id, title, status, priority, created_at FROM tasks ORDER BY id";
// The same rows with each task's epic name, read when epic membership is
// built from the rows in hand instead of joining epics to tasks again.
constexpr std::string_view kTaskNodesWithEpicSql =
    "SELECT id, title, status, priority, created_at, epic FROM tasks ORDER BY id";
constexpr std::string_view kDocNodesSql =
    "SELECT path, COALESCE(title, path), COALESCE(created_at, updated_at) FROM docs ORDER BY path";
constexpr std::string_view kTagNodesSql =
    "SELECT tg.name, MIN(t.created_at) FROM tags tg LEFT JOIN task_tags tt ON tt.tag = tg.name "
    "LEFT JOIN tasks t ON t.id = tt.task_id GROUP BY tg.name ORDER BY tg.name";
// The tag rows of the query above without the join, when the task times
// are already in hand.
constexpr std::string_view kTagNamesSql = "SELECT name FROM tags GROUP BY name ORDER BY name";
constexpr std::string_view kEpicNodesSql =
    "SELECT id, name, status, color, COALESCE(created_at, updated_at) FROM epics ORDER BY name";
constexpr std::string_view kDependencyEdgesSql =
    "SELECT task_id, depends_on FROM dependencies ORDER BY task_id, depends_on";
constexpr std::string_view kWikilinkEdgesSql =
    "SELECT src_id, target_id FROM wikilinks ORDER BY src_id, target_id";
constexpr std::string_view kTaskTagsSql = "SELECT task_id, tag FROM task_tags ORDER BY task_id, tag";
constexpr std::string_view kEpicMemberSql =
    "SELECT e.id, e.name, t.id FROM epics e JOIN tasks t ON t.epic = e.name ORDER BY e.id, t.id";

// Runs `sql` and hands every row to `on_row`; any failure is the INDEX error.
// The statement stays compiled on the connection for the next build.
template <typename OnRow>
Status for_each_row(Database& db, std::string_view sql, OnRow&& on_row) {
  auto st = db.cached(sql);
  if (!st) return fail(into_err(st.error()));
  while (true) {
    auto row = (*st)->step();
    if (!row) return fail(into_err(row.error()));
    if (!*row) return {};
    on_row(static_cast<const Statement&>(**st));
  }
}

std::optional<std::string> non_empty(std::optional<std::string> text) {
  if (text && text->empty()) return std::nullopt;
  return text;
}

std::string concat(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  std::string out;
  out.reserve(size);
  for (std::string_view part : parts) out.append(part);
  return out;
}

// One build: the selected kinds and relations, the nodes and edges so far,
// and the rows that more than one block uses, so that each is read once.
class SnapshotBuilder {
 public:
  SnapshotBuilder(Database& db, const GraphReadInput& input) : db_(db) {
    if (input.kinds) {
      kinds_.insert(input.kinds->begin(), input.kinds->end());
    } else {
      kinds_.insert(std::begin(types::kAllNodeKinds), std::end(types::kAllNodeKinds));
    }
    if (input.relations) {
      relations_.insert(input.relations->begin(), input.relations->end());
    } else {
      relations_.insert(std::begin(types::kAllRelations), std::end(types::kAllRelations));
    }
    // Epic membership needs a task and an epic node at its two ends; with
    // both kinds read, the pairs come from their rows.
    epics_from_rows_ = has(NodeKind::Task) && has(NodeKind::Epic) && has(Relation::EpicMember);
  }

  Result<types::GraphSnapshot> build() {
    if (has(NodeKind::Task)) {
      if (Status s = read_task_nodes(); !s) return fail(s.error());
    }
    if (has(NodeKind::Doc)) {
      if (Status s = read_doc_nodes(); !s) return fail(s.error());
    }
    if (has(NodeKind::Tag)) {
      if (Status s = read_tag_nodes(); !s) return fail(s.error());
    }
    if (has(NodeKind::Epic)) {
      if (Status s = read_epic_nodes(); !s) return fail(s.error());
    }
    index_nodes();
    if (has(Relation::DependsOn)) {
      if (Status s = read_edges(Relation::DependsOn, kDependencyEdgesSql, "dep:", ""); !s) {
        return fail(s.error());
      }
    }
    if (has(Relation::Wikilink)) {
      if (Status s = read_edges(Relation::Wikilink, kWikilinkEdgesSql, "wiki:", ""); !s) {
        return fail(s.error());
      }
    }
    if (has(Relation::TagMember)) {
      if (Status s = read_tag_edges(); !s) return fail(s.error());
    }
    if (has(Relation::EpicMember)) {
      if (Status s = read_epic_edges(); !s) return fail(s.error());
    }
    return types::GraphSnapshot{std::move(nodes_), std::move(edges_)};
  }

 private:
  struct EpicRow {
    std::string id;
    std::optional<std::string> name;
  };

  bool has(NodeKind kind) const { return kinds_.contains(kind); }
  bool has(Relation relation) const { return relations_.contains(relation); }

  // The earliest task creation time, else the current time. Never fails:
  // taken from the task rows when they were read, else from its own query.
  const std::string& fallback() {
    if (fallback_) return *fallback_;
    std::optional<std::string> earliest;
    if (tasks_read_) {
      earliest = earliest_task_time_;
    } else {
      Status status = for_each_row(db_, kEarliestTaskSql,
                                   [&](const Statement& st) { earliest = st.column_optional_text(0); });
      if (!status) earliest.reset();
    }
    fallback_ =
        earliest && !earliest->empty() ? std::move(*earliest) : timestamp::format_index(timestamp::now());
    return *fallback_;
  }

  Status read_task_nodes() {
    const bool with_epic = epics_from_rows_;
    Status s = for_each_row(db_, with_epic ? kTaskNodesWithEpicSql : kTaskNodesSql, [&](const Statement& st) {
      GraphNode& node =
          nodes_.emplace_back(GraphNode{.id = st.column_text(0),
                                        .kind = NodeKind::Task,
                                        .label = st.column_text(1),
                                        .status = non_empty(st.column_text(2)),
                                        .priority = vostrel::parser::parse_priority(st.column_text(3)),
                                        .color = std::nullopt,
                                        .created_at = st.column_text(4)});
      // MIN(created_at) skips nulls and compares texts bytewise.
      if (!st.column_is_null(4) && (!earliest_task_time_ || node.created_at < *earliest_task_time_)) {
        earliest_task_time_ = node.created_at;
      }
      if (with_epic) task_epics_.push_back(st.column_optional_text(5));
    });
    if (!s) return s;
    task_count_ = nodes_.size();
    tasks_read_ = true;
    return {};
  }

  Status read_doc_nodes() {
    return for_each_row(db_, kDocNodesSql, [&](const Statement& st) {
      nodes_.push_back(GraphNode{.id = st.column_text(0),
                                 .kind = NodeKind::Doc,
                                 .label = st.column_text(1),
                                 .created_at = st.column_text(2)});
    });
  }

  void push_tag_node(const std::string& name, std::string created_at) {
    nodes_.push_back(GraphNode{.id = concat({"tag:", name}),
                               .kind = NodeKind::Tag,
                               .label = concat({"#", name}),
                               .created_at = std::move(created_at)});
  }

  Status read_tag_nodes() {
    if (!tasks_read_) {
      return for_each_row(db_, kTagNodesSql, [&](const Statement& st) {
        push_tag_node(st.column_text(0), non_empty(st.column_optional_text(1)).value_or(fallback()));
      });
    }
    // The join of tags, task_tags and tasks, done on the rows in hand: the
    // smallest creation time among the tasks carrying each tag.
    if (Status s = read_task_tags(); !s) return s;
    std::vector<std::optional<std::string>> names;
    Status s = for_each_row(db_, kTagNamesSql,
                            [&](const Statement& st) { names.push_back(st.column_optional_text(0)); });
    if (!s) return s;
    std::vector<std::string> times;
    times.reserve(names.size());
    {
      std::unordered_map<std::string_view, std::string_view> task_time;
      task_time.reserve(task_count_);
      for (std::size_t i = 0; i < task_count_; ++i) {
        task_time.emplace(nodes_[i].id, nodes_[i].created_at);
      }
      std::unordered_map<std::string_view, std::string_view> earliest;
      for (const auto& [task_id, tag] : task_tags_) {
        auto time = task_time.find(task_id);
        if (time == task_time.end()) continue;
        auto [it, inserted] = earliest.try_emplace(tag, time->second);
        if (!inserted && time->second < it->second) it->second = time->second;
      }
      for (const std::optional<std::string>& name : names) {
        auto it = name ? earliest.find(*name) : earliest.end();
        times.push_back(it != earliest.end() && !it->second.empty() ? std::string(it->second) : fallback());
      }
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
      push_tag_node(names[i].value_or(std::string()), std::move(times[i]));
    }
    return {};
  }

  Status read_epic_nodes() {
    // Epics carry their workflow status too, when they have one.
    return for_each_row(db_, kEpicNodesSql, [&](const Statement& st) {
      std::string id = st.column_text(0);
      if (epics_from_rows_) epics_.push_back(EpicRow{id, st.column_optional_text(1)});
      nodes_.push_back(GraphNode{.id = concat({"epic:", id}),
                                 .kind = NodeKind::Epic,
                                 .label = st.column_text(1),
                                 .status = non_empty(st.column_optional_text(2)),
                                 .color = non_empty(st.column_optional_text(3)),
                                 .created_at = non_empty(st.column_optional_text(4)).value_or(fallback())});
    });
  }

  // The (task id, tag) rows, read once for the tag nodes and their edges.
  Status read_task_tags() {
    if (task_tags_read_) return {};
    Status s = for_each_row(db_, kTaskTagsSql, [&](const Statement& st) {
      task_tags_.emplace_back(st.column_text(0), st.column_text(1));
    });
    if (!s) return s;
    task_tags_read_ = true;
    return {};
  }

  // The node ids, each with its node's position (the first node of an id
  // wins), and the creation times read as instants, parsed once per node.
  void index_nodes() {
    index_.reserve(nodes_.size());
    instants_.reserve(nodes_.size());
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      index_.emplace(nodes_[i].id, static_cast<std::uint32_t>(i));
      auto instant = timestamp::parse_rfc3339(nodes_[i].created_at);
      instants_.push_back(instant ? std::optional(*instant) : std::nullopt);
    }
  }

  // Appends the edge when both ends are nodes; its time is the target's when
  // both times read and the target is strictly later, else the source's.
  void add_edge(Relation relation, std::string_view id_prefix, std::string source, std::string target) {
    auto from = index_.find(source);
    if (from == index_.end()) return;
    auto to = index_.find(target);
    if (to == index_.end()) return;
    const std::optional<timestamp::Timestamp>& source_instant = instants_[from->second];
    const std::optional<timestamp::Timestamp>& target_instant = instants_[to->second];
    const bool target_later = source_instant && target_instant && *source_instant < *target_instant;
    const std::string& created_at = nodes_[target_later ? to->second : from->second].created_at;
    std::string id = concat({id_prefix, source, "->", target});
    edges_.push_back(GraphEdge{.id = std::move(id),
                               .source = std::move(source),
                               .target = std::move(target),
                               .relation = relation,
                               .created_at = created_at});
  }

  // Edges from a two-column statement: source id, then target id after
  // `target_prefix`.
  Status read_edges(Relation relation, std::string_view sql, std::string_view id_prefix,
                    std::string_view target_prefix) {
    return for_each_row(db_, sql, [&](const Statement& st) {
      std::string target = st.column_text(1);
      if (!target_prefix.empty()) target.insert(0, target_prefix);
      add_edge(relation, id_prefix, st.column_text(0), std::move(target));
    });
  }

  Status read_tag_edges() {
    if (!task_tags_read_) return read_edges(Relation::TagMember, kTaskTagsSql, "tag:", "tag:");
    for (const auto& [task_id, tag] : task_tags_) {
      add_edge(Relation::TagMember, "tag:", task_id, concat({"tag:", tag}));
    }
    return {};
  }

  Status read_epic_edges() {
    if (!epics_from_rows_) {
      return for_each_row(db_, kEpicMemberSql, [&](const Statement& st) {
        add_edge(Relation::EpicMember, "", concat({"epic:", st.column_text(0)}), st.column_text(2));
      });
    }
    // The join of epics to the tasks naming them, ordered by epic id, then
    // task id (the order the task rows came in).
    std::unordered_map<std::string_view, std::vector<std::uint32_t>> members;
    for (std::size_t i = 0; i < task_count_; ++i) {
      if (task_epics_[i]) members[*task_epics_[i]].push_back(static_cast<std::uint32_t>(i));
    }
    std::stable_sort(epics_.begin(), epics_.end(),
                     [](const EpicRow& a, const EpicRow& b) { return a.id < b.id; });
    for (const EpicRow& epic : epics_) {
      if (!epic.name) continue;
      auto it = members.find(*epic.name);
      if (it == members.end()) continue;
      std::string source = concat({"epic:", epic.id});
      for (std::uint32_t task : it->second) {
        add_edge(Relation::EpicMember, "", source, nodes_[task].id);
      }
    }
    return {};
  }

  Database& db_;
  std::unordered_set<NodeKind> kinds_;
  std::unordered_set<Relation> relations_;
  bool epics_from_rows_ = false;

  std::vector<GraphNode> nodes_;
  std::vector<GraphEdge> edges_;

  bool tasks_read_ = false;
  std::size_t task_count_ = 0;  // the task nodes lead the node list
  std::optional<std::string> earliest_task_time_;
  std::vector<std::optional<std::string>> task_epics_;  // per task node, with epics_from_rows_
  std::vector<EpicRow> epics_;                          // with epics_from_rows_
  bool task_tags_read_ = false;
  std::vector<std::pair<std::string, std::string>> task_tags_;
  std::optional<std::string> fallback_;

  std::unordered_map<std::string_view, std::uint32_t> index_;
  std::vector<std::optional<timestamp::Timestamp>> instants_;
};

}  // namespace

VostrelError into_err(const VostrelError& db_error) { return VostrelError::index(db_error.text()); }

std::pair<std::vector<GraphNode>, std::vector<GraphEdge>> bfs_neighborhood(
    const std::vector<GraphNode>& nodes, const std::vector<GraphEdge>& edges, const std::string& focus_id,
    std::uint32_t depth) {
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
               [&](const GraphEdge& e) { return visited.contains(e.source) && visited.contains(e.target); });
  return result;
}

Result<types::GraphSnapshot> build_snapshot(Database& db, const GraphReadInput& input) {
  auto snapshot = SnapshotBuilder(db, input).build();
  if (!snapshot || !input.focus_id) return snapshot;
  std::uint32_t depth = std::min(input.depth.value_or(kDefaultDepth), kMaxDepth);
  auto [nodes, edges] = bfs_neighborhood(snapshot->nodes, snapshot->edges, *input.focus_id, depth);
  return types::GraphSnapshot{std::move(nodes), std::move(edges)};
}

}  // namespace vostrel::graph::builder
