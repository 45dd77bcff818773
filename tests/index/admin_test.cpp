/*
 * Tests `query_admin_stats`, which compares the index's task and doc rows against the matching
 * files on disk. It counts rows whose file is gone, files with no row, and rows whose file has
 * changed since it was indexed. When a folder under the project cannot be listed, it returns an
 * error naming that folder instead of counting anything.
 */
#include "index/admin.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "fs/env.h"
#include "index/indexer.h"
#include "support/faulty_file_system.h"
#include "test_support.h"

namespace vostrel::index {
namespace {

namespace fs = std::filesystem;
using testing::set_mtime;
using testing::task_text;
using testing::write_file;

class AdminStatsTest : public testing::IndexFixture {
 protected:
  // On error this records a test failure and returns default-constructed stats, so the calling
  // test can keep going.
  admin::AdminIndexStats stats() {
    auto result = admin::query_admin_stats(*indexer_, project_);
    EXPECT_TRUE(result.has_value()) << result.error().message();
    return result.value_or(admin::AdminIndexStats{});
  }
};

TEST_F(AdminStatsTest, EmptyIndex) {
  auto s = stats();
  EXPECT_EQ(s.tasks_indexed + s.docs_indexed + s.files_on_disk + s.orphaned_rows + s.missing_from_index +
                s.stale_rows,
            0u);
  EXPECT_FALSE(s.last_indexed_at.has_value());
  // Even an empty index has a database file of nonzero size.
  EXPECT_GT(s.db_size_bytes, 0u);
}

TEST_F(AdminStatsTest, MissingOrphanedAndStaleRows) {
  write_file(file("tasks/T-001.md"), task_text("T-001", "Kept"));
  write_file(file("tasks/T-002.md"), task_text("T-002", "Deleted later"));
  write_file(file("tasks/T-003.md"), task_text("T-003", "Touched later"));
  write_file(file("tasks/T-004.md"), "---\nid: T-004\n---\n");  // fails to parse
  write_file(file("docs/nested/guide.md"), "# Guide\n");
  write_file(file("epics/EPIC-001.md"), "---\nid: EPIC-001\nname: E\n---\n");
  ASSERT_TRUE(indexer_->full_reindex(project_).has_value());

  write_file(file("tasks/T-005.md"), task_text("T-005", "Never indexed"));
  write_file(file("tasks/notes.txt"), "not counted");
  write_file(file("docs/.draft.md"), "not counted");
  write_file(file("epics/EPIC-002.md"), "---\nid: EPIC-002\nname: F\n---\n");  // epics are not compared
  fs::remove(file("tasks/T-002.md"));
  set_mtime(file("tasks/T-003.md"), 1'000'000'000);
  set_mtime(file("tasks/T-004.md"), 1'000'000'000);  // parsed_ok 0: never stale

  // Traced: T-002's row has lost its file (orphaned), T-005 has no row (missing), and T-003's new
  // mtime makes its row stale; notes.txt, the hidden .draft.md and the epics are not counted as
  // files.
  auto s = stats();
  EXPECT_EQ(s.tasks_indexed, 3u);
  EXPECT_EQ(s.docs_indexed, 1u);
  EXPECT_EQ(s.files_on_disk, 5u);  // T-001, T-003, T-004, T-005, guide
  EXPECT_EQ(s.orphaned_rows, 1u);
  EXPECT_EQ(s.missing_from_index, 1u);
  EXPECT_EQ(s.stale_rows, 1u);
  ASSERT_TRUE(s.last_indexed_at.has_value());

  // A touched but unchanged file stays stale after its re-index; a rebuild clears it.
  ASSERT_TRUE(indexer_->upsert_task_path(project_, file("tasks/T-003.md")).has_value());
  EXPECT_EQ(stats().stale_rows, 1u);
  ASSERT_TRUE(indexer_->full_reindex(project_).has_value());
  // After the full rebuild, no row is stale any more.
  EXPECT_EQ(stats().stale_rows, 0u);
}

// A folder that cannot be listed would count the rows of every file under
// it as orphaned: the statistics fail naming it instead.
TEST_F(AdminStatsTest, AFolderThatCannotBeListedFailsNamingIt) {
  write_file(file("docs/nested/guide.md"), "# Guide\n");
  ASSERT_TRUE(indexer_->full_reindex(project_).has_value());
  // For as long as `in_force` lives, every read of docs/nested fails with EIO while all other
  // calls go through.
  vostrel::test::FaultyFileSystem faulty;
  faulty.fail_reads_of(file("docs/nested"), EIO);
  const vostrel::fs::env::ScopedFileSystem in_force(faulty);
  auto result = admin::query_admin_stats(*indexer_, project_);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(),
            "filesystem error at " + file("docs/nested").string() + ": Input/output error (os error 5)");
}

}  // namespace
}  // namespace vostrel::index
