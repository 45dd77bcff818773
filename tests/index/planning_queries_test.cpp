/*
 * Tests the epic and sprint count queries, the epic status count and the epic task id listing
 * against task rows that the fixture inserts straight into the index. Each query runs on the
 * indexer's locked connection. The last test drops the tasks table to check which error kind each
 * query reports when it fails.
 */
#include "index/planning_queries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace vostrel::index {
namespace {

using planning_queries::TaskKey;

// Task rows written straight into the index, so that any id, epic and
// sprint text can be stored.
class PlanningQueriesTest : public testing::IndexFixture {
 protected:
  // Inserts one task row with fixed filler columns. A null epic or sprint leaves that parameter
  // unbound, so SQLite stores NULL in the column.
  void add_task(const std::string& id, const std::string& path, const char* epic, const char* sprint,
                const std::string& status = "todo") {
    auto conn = indexer_->lock();
    ASSERT_TRUE(conn);
    auto stmt = conn->db().prepare(
        "INSERT INTO tasks (id, path, project, title, body, status, priority, created_at, "
        "updated_at, content_hash, epic, sprint) VALUES (?1, ?2, 'Demo', 't', '', ?3, 'medium', "
        "'2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00', 'h', ?4, ?5)");
    ASSERT_TRUE(stmt) << stmt.error().message();
    stmt->bind_text(1, id).bind_text(2, path).bind_text(3, status);
    if (epic != nullptr) stmt->bind_text(4, epic);
    if (sprint != nullptr) stmt->bind_text(5, sprint);
    auto done = stmt->step();
    ASSERT_TRUE(done) << done.error().message();
  }

  // Returns the ids as strings. A failed query is reported by EXPECT and yields an empty list
  // rather than aborting the test.
  std::vector<std::string> epic_ids(const std::string& epic, std::size_t limit) {
    auto conn = indexer_->lock();
    auto ids = planning_queries::epic_task_ids(conn->db(), epic, limit);
    EXPECT_TRUE(ids) << ids.error().message();
    std::vector<std::string> out;
    for (const auto& id : ids.value_or(std::vector<parser::id::EntityId>{})) out.push_back(id.str());
    return out;
  }
};

TEST_F(PlanningQueriesTest, CountsTheTasksNamingAnEntityExactly) {
  add_task("T-1", "/p/tasks/T-1.md", "Alpha", "S1", "done");
  add_task("T-2", "/p/tasks/T-2.md", "Alpha", nullptr, "blocked");
  add_task("T-3", "/p/tasks/T-3.md", "alpha", "S1", "done");
  add_task("T-4", "/p/tasks/T-4.md", nullptr, "S2");
  struct Case {
    TaskKey key;
    const char* name;
    std::int64_t count;
  };
  // With these rows, "Alpha" matches T-1 and T-2 (2), "alpha" matches only T-3, and "Alpha "
  // matches none, so matching is exact and case-sensitive. An epic name never matches the sprint
  // column, and a sprint name never matches the epic column.
  for (const Case& c :
       {Case{TaskKey::Epic, "Alpha", 2}, Case{TaskKey::Epic, "alpha", 1}, Case{TaskKey::Epic, "Alpha ", 0},
        Case{TaskKey::Epic, "S1", 0}, Case{TaskKey::Sprint, "S1", 2}, Case{TaskKey::Sprint, "S2", 1},
        Case{TaskKey::Sprint, "Alpha", 0}}) {
    auto conn = indexer_->lock();
    auto count = planning_queries::count_tasks_naming(conn->db(), c.key, c.name);
    ASSERT_TRUE(count) << count.error().message();
    EXPECT_EQ(*count, c.count) << c.name;
  }
  auto conn = indexer_->lock();
  EXPECT_EQ(*planning_queries::count_epic_tasks_with_status(conn->db(), "Alpha", "done"), 1);
  EXPECT_EQ(*planning_queries::count_epic_tasks_with_status(conn->db(), "Alpha", "blocked"), 1);
  EXPECT_EQ(*planning_queries::count_epic_tasks_with_status(conn->db(), "Alpha", "todo"), 0);
  // The status count is case-sensitive on the epic name too: "alpha" with "done" finds only T-3.
  EXPECT_EQ(*planning_queries::count_epic_tasks_with_status(conn->db(), "alpha", "done"), 1);
}

TEST_F(PlanningQueriesTest, EpicTaskIdsComeInPathOrderAndSkipInvalidIdsBeforeTheLimit) {
  add_task("T-3", "/p/tasks/a.md", "Alpha", nullptr);
  add_task("bad id", "/p/tasks/b.md", "Alpha", nullptr);
  add_task("T-1", "/p/tasks/c.md", "Alpha", nullptr);
  add_task("T-2", "/p/tasks/d.md", "Beta", nullptr);
  add_task("T-9", "/p/tasks/e.md", "Alpha", nullptr);
  // Results follow path order (a, c, e), not id order. "bad id" at b.md is dropped before the
  // limit applies, so a limit of 2 still yields two valid ids.
  EXPECT_EQ(epic_ids("Alpha", 10), (std::vector<std::string>{"T-3", "T-1", "T-9"}));
  EXPECT_EQ(epic_ids("Alpha", 2), (std::vector<std::string>{"T-3", "T-1"}));
  EXPECT_EQ(epic_ids("Alpha", 0), std::vector<std::string>{});
  EXPECT_EQ(epic_ids("Gamma", 10), std::vector<std::string>{});
}

TEST_F(PlanningQueriesTest, QueriesOnAMissingTableFail) {
  auto conn = indexer_->lock();
  ASSERT_TRUE(conn->db().exec("DROP TABLE tasks"));
  auto count = planning_queries::count_tasks_naming(conn->db(), TaskKey::Epic, "Alpha");
  ASSERT_FALSE(count);
  // The two queries report different error kinds when the table is missing: the count reports
  // Index, while the id listing reports Internal with a prepare prefix.
  EXPECT_EQ(count.error().kind(), error::ErrorKind::Index);
  auto ids = planning_queries::epic_task_ids(conn->db(), "Alpha", 10);
  ASSERT_FALSE(ids);
  EXPECT_EQ(ids.error().kind(), error::ErrorKind::Internal);
  EXPECT_TRUE(ids.error().text().starts_with("prepare epic task query: ")) << ids.error().text();
}

}  // namespace
}  // namespace vostrel::index
