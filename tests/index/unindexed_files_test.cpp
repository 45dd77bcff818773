/*
 * Tests unindexed_files against files_meta rows inserted by hand into a fresh index. find returns
 * how many rows have parsed_ok = 0, and the first ones by path, each with its error, the id it
 * duplicates and the path of the listed task that holds that id, if there is one.
 * without_listed_holder gives the paths whose duplicated id no task row holds. A second test
 * counts SQLite virtual-machine steps to show that both calls cost about the same among one or
 * fifty thousand parsed rows.
 */
#include "index/unindexed_files.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "support/index_rows.h"

namespace vostrel::index {
namespace {

using test::exec_or_fail;
using unindexed_files::File;

// A files_meta row of a task file: parsed (ok) or not, and the id another
// file's row holds in its place.
std::string meta_row(const std::string& name, bool ok, const std::string& error = "",
                     const std::string& duplicate_id = "") {
  // For example, meta_row("a.md", false, "bad a") gives "('/p/tasks/a.md', 'task', 0, 0, 'h', 0,
  // 'bad a', 't', NULL)".
  return "('/p/tasks/" + name + "', 'task', 0, 0, 'h', " + (ok ? "1, NULL" : "0, '" + error + "'") +
         ", 't', " + (duplicate_id.empty() ? "NULL" : "'" + duplicate_id + "'") + ")";
}

// The column order must match both meta_row's tuple and the recursive SELECT below.
constexpr const char* kInsert =
    "INSERT INTO files_meta (path, kind, mtime_ns, size_bytes, content_hash, parsed_ok, parse_error, "
    "last_indexed_at, duplicate_id) ";

TEST(UnindexedFiles, TheFirstFilesNotIndexedByPathWithTheFileListedInPlaceAndTheirNumber) {
  auto db = test::fresh_index();
  test::insert_task(db, test::TaskRow{.id = "T-005"});
  exec_or_fail(
      db, std::string(kInsert) + "VALUES " + meta_row("T-005.md", true) + ", " +
              meta_row("d.md", false, "bad d") + ", " + meta_row("T-030.md", false, "held", "T-005") + ", " +
              meta_row("b.md", false, "held too", "T-009") + ", " + meta_row("a.md", false, "bad a"));
  // Four rows are unparsed, so count is 4, but only three come back. In byte order "T-030.md"
  // sorts before "a.md" and "b.md", so d.md is left out.
  auto found = unindexed_files::find(db, 3);
  ASSERT_TRUE(found.has_value()) << found.error().message();
  EXPECT_EQ(found->count, 4u);
  const std::vector<File> first = {
      {"/p/tasks/T-030.md", "held", "T-005", "/p/tasks/T-005.md"},
      {"/p/tasks/a.md", "bad a", std::nullopt, std::nullopt},
      {"/p/tasks/b.md", "held too", "T-009", std::nullopt},
  };
  ASSERT_EQ(found->first.size(), first.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(found->first[i].path, first[i].path);
    EXPECT_EQ(found->first[i].error, first[i].error);
    EXPECT_EQ(found->first[i].duplicate_id, first[i].duplicate_id);
    EXPECT_EQ(found->first[i].listed_path, first[i].listed_path);
  }
  auto unheld = unindexed_files::without_listed_holder(db);
  ASSERT_TRUE(unheld.has_value());
  // b.md's id T-009 has no task row, while T-030.md's id T-005 does.
  EXPECT_EQ(*unheld, std::vector<std::string>{"/p/tasks/b.md"});
}

// Counts the steps of SQLite's virtual machine while it lives.
class StepCount {
 public:
  explicit StepCount(sqlite::Database& db) : db_(db) {
    // With a period of 1, tick is called after every virtual-machine instruction and is given the
    // address of steps_.
    sqlite3_progress_handler(db_.handle(), 1, &StepCount::tick, &steps_);
  }
  // Clears the handler so it never writes to steps_ once this object is gone.
  ~StepCount() { sqlite3_progress_handler(db_.handle(), 0, nullptr, nullptr); }
  std::uint64_t steps() const { return steps_; }

 private:
  static int tick(void* steps) {
    ++*static_cast<std::uint64_t*>(steps);
    // Returning 0 lets the statement go on, since a non-zero value would interrupt it.
    return 0;
  }
  sqlite::Database& db_;
  std::uint64_t steps_ = 0;
};

// Finding the files not indexed reads their rows alone: among fifty
// thousand indexed files, it costs what it costs among none.
TEST(UnindexedFiles, FindingThemCostsWhatTheyNumberNotWhatTheFilesNumber) {
  const auto steps_with = [](int indexed) {
    auto db = test::fresh_index();
    // The recursive CTE yields 1 to `indexed`, one parsed row per number.
    exec_or_fail(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                         std::to_string(indexed) + ") " + kInsert +
                         "SELECT '/p/tasks/' || i || '.md', 'task', 0, 0, 'h', 1, NULL, 't', NULL FROM n");
    exec_or_fail(db, std::string(kInsert) + "VALUES " + meta_row("x.md", false, "bad") + ", " +
                         meta_row("y.md", false, "held", "T-1") + ", " + meta_row("z.md", false, "bad"));
    // Created after the inserts, so only the two calls below are counted.
    StepCount count(db);
    auto found = unindexed_files::find(db, 5);
    EXPECT_TRUE(found.has_value() && found->count == 3u);
    auto unheld = unindexed_files::without_listed_holder(db);
    EXPECT_TRUE(unheld.has_value() && unheld->size() == 1u);
    return count.steps();
  };
  const std::uint64_t none = steps_with(1);
  const std::uint64_t many = steps_with(50000);
  // The 50 steps are slack. A scan over the fifty thousand parsed rows would take at least one
  // step per row, far above it.
  EXPECT_LE(many, none + 50) << "without indexed files: " << none;
}

}  // namespace
}  // namespace vostrel::index
