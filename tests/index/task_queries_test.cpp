/*
 * Checks the task queries against four task files that the fixture indexes: GroupMembers gives the
 * ids of the rows whose chosen epic or sprint column equals a value byte for byte, optionally
 * narrowed to one status, in path order, and count_with_status counts the rows whose status
 * matches exactly. The members helper drains a GroupMembers query while it holds the index lock.
 */
#include "index/task_queries.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "test_support.h"

namespace vostrel::index {
namespace {

using task_queries::GroupColumn;
using testing::task_text;
using testing::write_file;

class TaskQueriesTest : public testing::IndexFixture {
 protected:
  void SetUp() override {
    IndexFixture::SetUp();
    // Written out of path order, so that the rows' order is the query's own.
    write_file(file("tasks/T-003.md"), task_text("T-003", "Three", "status: todo\nepic: E\nsprint: S\n"));
    write_file(file("tasks/T-001.md"), task_text("T-001", "One", "status: done\nepic: E\n"));
    write_file(file("tasks/T-002.md"), task_text("T-002", "Two", "status: todo\nsprint: S\n"));
    // T-004's epic differs from the others' only in case, so a query for "E" must leave it out.
    write_file(file("tasks/T-004.md"), task_text("T-004", "Four", "status: todo\nepic: e\n"));
    // Reindexed only after all four files are written, so every query below sees every file.
    ASSERT_TRUE(indexer_->full_reindex(project_).has_value());
  }

  std::vector<std::string> members(GroupColumn column, const std::string& value,
                                   const std::optional<std::string>& status) {
    auto conn = indexer_->lock();
    auto query = task_queries::GroupMembers::open(conn->db(), column, value, status);
    EXPECT_TRUE(query) << query.error().message();
    std::vector<std::string> ids;
    // If open failed, the loop never runs and the helper returns no ids. Otherwise next() gives an
    // optional id: an empty one ends the rows, and an error is recorded and also stops the loop.
    while (query) {
      auto id = query->next();
      EXPECT_TRUE(id) << id.error().message();
      if (!id || !*id) break;
      ids.push_back(**id);
    }
    return ids;
  }
};

TEST_F(TaskQueriesTest, GroupMembersAreTheMatchingRowsInPathOrder) {
  struct Case {
    GroupColumn column;
    std::string value;
    std::optional<std::string> status;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {GroupColumn::Epic, "E", std::nullopt, {"T-001", "T-003"}},
      {GroupColumn::Epic, "E", "todo", {"T-003"}},
      {GroupColumn::Epic, "e", std::nullopt, {"T-004"}},  // compared byte for byte
      {GroupColumn::Sprint, "S", std::nullopt, {"T-002", "T-003"}},
      {GroupColumn::Sprint, "S", "done", {}},
      {GroupColumn::Sprint, "E", std::nullopt, {}},  // the column chosen is the one compared
  };
  for (const Case& c : cases) {
    EXPECT_EQ(members(c.column, c.value, c.status), c.expected)
        << c.value << " " << c.status.value_or("<any>");
  }
}

TEST_F(TaskQueriesTest, CountWithStatusCountsExactMatches) {
  auto conn = indexer_->lock();
  for (const auto& [status, expected] :
       std::vector<std::pair<std::string, std::uint64_t>>{{"todo", 3}, {"done", 1}, {"Todo", 0}, {"", 0}}) {
    auto count = task_queries::count_with_status(conn->db(), status);
    ASSERT_TRUE(count) << count.error().message();
    EXPECT_EQ(*count, expected) << status;
  }
}

}  // namespace
}  // namespace vostrel::index
