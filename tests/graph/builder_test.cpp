/*
 * Checks graph::builder, which reads tasks, docs, tags and epics from the SQLite index into a
 * GraphSnapshot of nodes and edges. It can then filter by node kind and relation and cut the graph
 * to a neighbourhood around a focus node. The fixture holds a fresh index, and fill_sample loads a
 * small project whose JSON rendering is compared whole. That pins node and edge order, the
 * dep:/wiki:/tag:/epic: ids and every created_at choice. The other tests isolate single rules: tag
 * times, edge times, time fallbacks, focus depth, and a failing query becoming an index error.
 */
#include "graph/builder.h"

#include <gtest/gtest.h>

#include "support/index_rows.h"

namespace vostrel::graph::builder {
namespace {

using test::TaskRow;
using types::GraphSnapshot;
using types::NodeKind;
using types::Relation;

class GraphTest : public ::testing::Test {
 protected:
  // Each test gets its own newly created index.
  index::sqlite::Database db = test::fresh_index();

  GraphSnapshot build(const GraphReadInput& input = {}) {
    // A failure is recorded, and an empty snapshot is returned so that the comparisons still run.
    auto snapshot = build_snapshot(db, input);
    EXPECT_TRUE(snapshot) << snapshot.error().message();
    return snapshot ? *snapshot : GraphSnapshot{};
  }

  static std::vector<std::string> node_ids(const GraphSnapshot& s) {
    std::vector<std::string> out;
    for (const auto& n : s.nodes) out.push_back(n.id);
    return out;
  }
  static std::vector<std::string> edge_ids(const GraphSnapshot& s) {
    std::vector<std::string> out;
    for (const auto& e : s.edges) out.push_back(e.id);
    return out;
  }

  // T-001 depends on T-002 and on an unindexed task, links to T-002 (which
  // links back), carries two tags and names the epic "Auth" (two epics share
  // that name); T-003 names an epic by id, which is no membership.
  void fill_sample() {
    // T-404 and T-999 are not indexed, so the depends-on and wikilink edges to them are dropped.
    test::insert_task(db, {.id = "T-001",
                           .title = "Login",
                           .priority = "high",
                           .created_at = "2025-01-02T00:00:00+00:00",
                           .epic = "Auth",
                           .tags = {"ui", "backend"},
                           .depends_on = {"T-002", "T-404"},
                           .wikilinks = {"T-002", "T-999"}});
    test::insert_task(db, {.id = "T-002",
                           .title = "Session",
                           .status = "",
                           .priority = "low",
                           .created_at = "2025-01-01T00:00:00+00:00",
                           .tags = {"ui"},
                           .wikilinks = {"T-001"}});
    // "E-1" matches an epic id, not a name, so it yields no epic-member edge.
    test::insert_task(
        db, {.id = "T-003", .title = "Other", .created_at = "2025-01-03T00:00:00+00:00", .epic = "E-1"});
    // A tag with no tasks still becomes a node, tag:orphan.
    test::exec_or_fail(db, "INSERT INTO tags (name) VALUES ('orphan')");
    test::insert_epic(
        db, {.id = "E-1", .name = "Auth", .color = "#00f", .created_at = "2025-01-05T00:00:00+00:00"});
    // Same name as E-1, so T-001's "Auth" makes both epics its members. Lacking created_at, its
    // time comes from updated_at, and the empty color is left out of the node.
    test::insert_epic(db, {.id = "E-2",
                           .name = "Auth",
                           .status = "active",
                           .color = "",
                           .created_at = std::nullopt,
                           .updated_at = "2025-02-01T00:00:00+00:00"});
    // The doc node uses the path as both id and label, and its updated_at as its time.
    test::insert_doc(db,
                     {.path = "/p/docs/guide.md", .body = "b", .updated_at = "2025-03-01T00:00:00+00:00"});
  }
};

TEST_F(GraphTest, EmptyIndexGivesEmptySnapshot) {
  // Empty arrays are still written out.
  EXPECT_EQ(nlohmann::json(build()).dump(), R"x({"edges":[],"nodes":[]})x");
}

TEST_F(GraphTest, WholeGraphFromTheSample) {
  fill_sample();
  // Nodes come grouped as tasks, docs, tags, epics, and edges as depends-on, wikilinks, tag
  // members, epic members. An edge takes the later of its ends' times; for example,
  // dep:T-001->T-002 gets T-001's 2025-01-02 over T-002's 01-01. A tag takes its earliest task's
  // time, so tag:ui gets 01-01, and tag:orphan, with no tasks, gets the earliest task time, also
  // 01-01.
  EXPECT_EQ(nlohmann::json(build()).dump(2), R"x({
  "edges": [
    {
      "created_at": "2025-01-02T00:00:00+00:00",
      "id": "dep:T-001->T-002",
      "relation": "depends-on",
      "source": "T-001",
      "target": "T-002"
    },
    {
      "created_at": "2025-01-02T00:00:00+00:00",
      "id": "wiki:T-001->T-002",
      "relation": "wikilink",
      "source": "T-001",
      "target": "T-002"
    },
    {
      "created_at": "2025-01-02T00:00:00+00:00",
      "id": "wiki:T-002->T-001",
      "relation": "wikilink",
      "source": "T-002",
      "target": "T-001"
    },
    {
      "created_at": "2025-01-02T00:00:00+00:00",
      "id": "tag:T-001->tag:backend",
      "relation": "tag-member",
      "source": "T-001",
      "target": "tag:backend"
    },
    {
      "created_at": "2025-01-02T00:00:00+00:00",
      "id": "tag:T-001->tag:ui",
      "relation": "tag-member",
      "source": "T-001",
      "target": "tag:ui"
    },
    {
      "created_at": "2025-01-01T00:00:00+00:00",
      "id": "tag:T-002->tag:ui",
      "relation": "tag-member",
      "source": "T-002",
      "target": "tag:ui"
    },
    {
      "created_at": "2025-01-05T00:00:00+00:00",
      "id": "epic:E-1->T-001",
      "relation": "epic-member",
      "source": "epic:E-1",
      "target": "T-001"
    },
    {
      "created_at": "2025-02-01T00:00:00+00:00",
      "id": "epic:E-2->T-001",
      "relation": "epic-member",
      "source": "epic:E-2",
      "target": "T-001"
    }
  ],
  "nodes": [
    {
      "created_at": "2025-01-02T00:00:00+00:00",
      "id": "T-001",
      "kind": "task",
      "label": "Login",
      "priority": "high",
      "status": "todo"
    },
    {
      "created_at": "2025-01-01T00:00:00+00:00",
      "id": "T-002",
      "kind": "task",
      "label": "Session",
      "priority": "low"
    },
    {
      "created_at": "2025-01-03T00:00:00+00:00",
      "id": "T-003",
      "kind": "task",
      "label": "Other",
      "priority": "medium",
      "status": "todo"
    },
    {
      "created_at": "2025-03-01T00:00:00+00:00",
      "id": "/p/docs/guide.md",
      "kind": "doc",
      "label": "/p/docs/guide.md"
    },
    {
      "created_at": "2025-01-02T00:00:00+00:00",
      "id": "tag:backend",
      "kind": "tag",
      "label": "#backend"
    },
    {
      "created_at": "2025-01-01T00:00:00+00:00",
      "id": "tag:orphan",
      "kind": "tag",
      "label": "#orphan"
    },
    {
      "created_at": "2025-01-01T00:00:00+00:00",
      "id": "tag:ui",
      "kind": "tag",
      "label": "#ui"
    },
    {
      "color": "#00f",
      "created_at": "2025-01-05T00:00:00+00:00",
      "id": "epic:E-1",
      "kind": "epic",
      "label": "Auth"
    },
    {
      "created_at": "2025-02-01T00:00:00+00:00",
      "id": "epic:E-2",
      "kind": "epic",
      "label": "Auth",
      "status": "active"
    }
  ]
})x");
}

TEST_F(GraphTest, KindAndRelationFiltersDropNodesAndTheirEdges) {
  fill_sample();
  // An empty kinds list keeps no nodes and so no edges. An empty relations list keeps all nine
  // nodes but no edges.
  GraphSnapshot none = build({.kinds = std::vector<NodeKind>{}});
  EXPECT_TRUE(none.nodes.empty());
  EXPECT_TRUE(none.edges.empty());

  GraphSnapshot no_edges = build({.relations = std::vector<Relation>{}});
  EXPECT_EQ(no_edges.nodes.size(), 9u);
  EXPECT_TRUE(no_edges.edges.empty());

  // A repeated kind is harmless. Only task-to-task edges survive, because tag and epic endpoints
  // are gone.
  GraphSnapshot tasks = build({.kinds = std::vector{NodeKind::Task, NodeKind::Task}});
  EXPECT_EQ(node_ids(tasks), (std::vector<std::string>{"T-001", "T-002", "T-003"}));
  EXPECT_EQ(edge_ids(tasks),
            (std::vector<std::string>{"dep:T-001->T-002", "wiki:T-001->T-002", "wiki:T-002->T-001"}));

  GraphSnapshot epics = build({.relations = std::vector{Relation::EpicMember}});
  EXPECT_EQ(edge_ids(epics), (std::vector<std::string>{"epic:E-1->T-001", "epic:E-2->T-001"}));
}

TEST_F(GraphTest, EpicMembershipFollowsEpicIdsWhileEpicNodesFollowNames) {
  test::insert_epic(db, {.id = "E-1", .name = "Zeta"});
  test::insert_epic(db, {.id = "E-2", .name = "Alpha"});
  test::insert_task(db, {.id = "T-2", .epic = "Alpha"});
  test::insert_task(db, {.id = "T-1", .epic = "Zeta"});
  test::insert_task(db, {.id = "T-3", .epic = "Alpha"});

  GraphSnapshot s = build();
  // Tasks inserted out of order come back sorted by id. Epic nodes sort by name, putting Alpha's
  // E-2 before Zeta's E-1, while epic-member edges sort by epic id.
  EXPECT_EQ(node_ids(s), (std::vector<std::string>{"T-1", "T-2", "T-3", "epic:E-2", "epic:E-1"}));
  EXPECT_EQ(edge_ids(s), (std::vector<std::string>{"epic:E-1->T-1", "epic:E-2->T-2", "epic:E-2->T-3"}));
}

TEST_F(GraphTest, TagAndEpicNodesDoNotDependOnTaskNodesBeingRead) {
  fill_sample();
  // T-004 becomes the earliest task and gives tag:orphan its first task. E-3 has neither time, so
  // it takes the earliest task time.
  test::insert_task(db, {.id = "T-004", .created_at = "2024-12-31T00:00:00+00:00", .tags = {"orphan"}});
  test::insert_epic(db,
                    {.id = "E-3", .name = "Bare", .created_at = std::nullopt, .updated_at = std::nullopt});

  GraphSnapshot all = build();
  GraphSnapshot without_tasks = build({.kinds = std::vector{NodeKind::Tag, NodeKind::Epic}});
  std::vector<types::GraphNode> tag_and_epic_nodes;
  for (const auto& node : all.nodes) {
    if (node.kind == NodeKind::Tag || node.kind == NodeKind::Epic) {
      tag_and_epic_nodes.push_back(node);
    }
  }
  // Tag and epic nodes are identical with or without task nodes, so their times come from the
  // index, not from the built task nodes.
  EXPECT_EQ(without_tasks.nodes, tag_and_epic_nodes);
  // The earliest task time stands in for a missing one.
  EXPECT_EQ(without_tasks.nodes.back().created_at, "2024-12-31T00:00:00+00:00");
}

TEST_F(GraphTest, TagTimeIsTheSmallestTextAndAnEmptyOneFallsBack) {
  // Fixes the clock at 2030-01-02 so the fallback time is known.
  timestamp::ScopedClock clock(
      [] { return timestamp::Timestamp(std::chrono::sys_days(std::chrono::year(2030) / 1 / 2)); });
  test::insert_task(db, {.id = "T-1", .created_at = "2025-02-01T00:00:00+00:00", .tags = {"a", "b"}});
  test::insert_task(db, {.id = "T-2", .created_at = "2025-01-01T09:00:00+09:00", .tags = {"a"}});
  // T-3's empty created_at is the smallest text for tag b, so b falls back to the clock.
  test::insert_task(db, {.id = "T-3", .created_at = "", .tags = {"b"}});

  // The tag results must be the same whether task nodes are built or not.
  for (bool with_tasks : {true, false}) {
    GraphReadInput input;
    if (!with_tasks) input.kinds = std::vector{NodeKind::Tag};
    GraphSnapshot s = build(input);
    ASSERT_GE(s.nodes.size(), 2u);
    // With only tasks and tags present, tag nodes come last, a before b.
    const auto& a = s.nodes[s.nodes.size() - 2];
    const auto& b = s.nodes.back();
    EXPECT_EQ(a.id, "tag:a");
    // Texts compare bytewise, not as instants.
    EXPECT_EQ(a.created_at, "2025-01-01T09:00:00+09:00");
    // The empty text is the smallest; it falls back, and so does the
    // earliest task time (also the empty text) to the current time.
    EXPECT_EQ(b.created_at, "2030-01-02T00:00:00+00:00");
  }
}

TEST_F(GraphTest, OrphanTagTakesTheCurrentTimeWithoutTasks) {
  test::exec_or_fail(db, "INSERT INTO tags (name) VALUES ('lonely')");
  test::insert_epic(db, {.id = "E-1", .name = "Bare"});
  timestamp::ScopedClock clock(
      [] { return timestamp::Timestamp(std::chrono::sys_days(std::chrono::year(2030) / 1 / 2)); });
  // With no tasks, the orphan tag and the bare epic both take the clock's time.
  GraphSnapshot s = build();
  ASSERT_EQ(s.nodes.size(), 2u);
  EXPECT_EQ(s.nodes[0].created_at, "2030-01-02T00:00:00+00:00");
  EXPECT_EQ(s.nodes[1].created_at, "2030-01-02T00:00:00+00:00");
}

TEST_F(GraphTest, EdgeTimeIsTheLaterInstantAsStored) {
  struct Case {
    const char* source_time;
    const char* target_time;
    const char* expected;
  };
  // Times are compared as instants, but the winner is kept as its stored text. On a tie, or when
  // either side fails to parse, the source's text is kept.
  const Case cases[] = {
      // 10:00+02:00 is 08:00 UTC, earlier than 09:00Z.
      {"2025-01-01T10:00:00+02:00", "2025-01-01T09:00:00Z", "2025-01-01T09:00:00Z"},
      {"2025-01-01T09:00:00.5+00:00", "2025-01-01T09:00:00.25Z", "2025-01-01T09:00:00.5+00:00"},
      {"2025-01-01T09:00:00Z", "2025-01-01T09:00:00+00:00", "2025-01-01T09:00:00Z"},
      {"garbage", "2025-01-01T09:00:00Z", "garbage"},
      {"2025-01-01T09:00:00Z", "garbage", "2025-01-01T09:00:00Z"},
  };
  for (const Case& c : cases) {
    // Each case gets its own index, so S->T is the only edge.
    index::sqlite::Database fresh = test::fresh_index();
    test::insert_task(fresh, {.id = "S", .created_at = c.source_time, .depends_on = {"T"}});
    test::insert_task(fresh, {.id = "T", .created_at = c.target_time});
    auto s = build_snapshot(fresh, {});
    ASSERT_TRUE(s);
    ASSERT_EQ(s->edges.size(), 1u);
    EXPECT_EQ(s->edges[0].created_at, c.expected) << c.source_time << " / " << c.target_time;
  }
}

TEST_F(GraphTest, NeighbourhoodCountsEdgesEitherWay) {
  // T-1 -> T-2 -> T-3 -> T-4 -> T-5 (depends-on).
  for (int i = 1; i <= 5; ++i) {
    TaskRow row{.id = "T-" + std::to_string(i)};
    if (i < 5) row.depends_on = {"T-" + std::to_string(i + 1)};
    test::insert_task(db, row);
  }
  // depth counts steps along edges in either direction. No depth acts as 2, and depths past 3 act
  // as 3: depth 9 from T-1 stops at T-4.
  auto focus = [&](std::string id, std::optional<std::uint32_t> depth) {
    return node_ids(build({.focus_id = std::move(id), .depth = depth}));
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(focus("T-1", 0), V{"T-1"});
  EXPECT_EQ(focus("T-1", 1), (V{"T-1", "T-2"}));
  // The edge into T-3 from T-2 counts too, so the walk goes both ways.
  EXPECT_EQ(focus("T-3", 1), (V{"T-2", "T-3", "T-4"}));
  EXPECT_EQ(focus("T-1", std::nullopt), (V{"T-1", "T-2", "T-3"}));
  EXPECT_EQ(focus("T-1", 3), (V{"T-1", "T-2", "T-3", "T-4"}));
  EXPECT_EQ(focus("T-1", 9), (V{"T-1", "T-2", "T-3", "T-4"}));
  // Only edges whose two ends were both kept survive.
  EXPECT_EQ(edge_ids(build({.focus_id = "T-1", .depth = 1})), V{"dep:T-1->T-2"});

  // An unknown focus gives an empty graph, not an error.
  GraphSnapshot missing = build({.focus_id = "T-404", .depth = 3});
  EXPECT_EQ(nlohmann::json(missing).dump(), R"x({"edges":[],"nodes":[]})x");
}

TEST_F(GraphTest, TagFocusKeepsEdgesAmongReachedNodesOnly) {
  fill_sample();
  // One step from tag:ui reaches its two tasks. The edges between those tasks are kept though not
  // walked, and T-001's backend tag is not reached.
  GraphSnapshot s = build({.focus_id = "tag:ui", .depth = 1});
  EXPECT_EQ(node_ids(s), (std::vector<std::string>{"T-001", "T-002", "tag:ui"}));
  EXPECT_EQ(edge_ids(s),
            (std::vector<std::string>{"dep:T-001->T-002", "wiki:T-001->T-002", "wiki:T-002->T-001",
                                      "tag:T-001->tag:ui", "tag:T-002->tag:ui"}));
}

TEST(Neighbourhood, DepthZeroKeepsASelfLoop) {
  std::vector<types::GraphNode> nodes{{.id = "A", .kind = NodeKind::Task, .label = "A", .created_at = ""},
                                      {.id = "B", .kind = NodeKind::Task, .label = "B", .created_at = ""}};
  std::vector<types::GraphEdge> edges{
      {.id = "wiki:A->A", .source = "A", .target = "A", .relation = Relation::Wikilink, .created_at = ""},
      {.id = "wiki:A->B", .source = "A", .target = "B", .relation = Relation::Wikilink, .created_at = ""}};
  // At depth 0 only A remains, yet its self-loop survives because both of its ends are kept.
  auto [kept_nodes, kept_edges] = bfs_neighborhood(nodes, edges, "A", 0);
  ASSERT_EQ(kept_nodes.size(), 1u);
  ASSERT_EQ(kept_edges.size(), 1u);
  EXPECT_EQ(kept_edges[0].id, "wiki:A->A");
}

TEST_F(GraphTest, DatabaseFailureIsAnIndexError) {
  // Dropping a table the builder queries makes its read fail, and the SQLite message is wrapped as
  // an index error.
  test::exec_or_fail(db, "DROP TABLE wikilinks");
  auto s = build_snapshot(db, {});
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "index error: no such table: wikilinks");
}

}  // namespace
}  // namespace vostrel::graph::builder
