/*
 * Tests the first build of a project's index through `Indexer::index_new_project` and
 * `index_if_missing`. A build writes only `.vostrel/index.db`, in WAL mode, and keeps the audit
 * log of an index already at that path. A failing build leaves nothing behind, whether it fails on
 * a file-size limit, on any single file call made to fail through `FaultyFileSystem`, or on a
 * folder that cannot be listed. `index_if_missing` builds only when no index exists, checks again
 * after waiting for the write lock, and gives up with `timed_out` when the lock is not freed
 * within its limit.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fs/env.h"
#include "fs/write_lock.h"
#include "index/indexer.h"
#include "index/schema.h"
#include "support/faulty_file_system.h"
#include "support/lock_holder.h"
#include "test_support.h"

namespace vostrel::index {
namespace {

namespace fs = std::filesystem;
using testing::make_project;
using testing::query_int;
using testing::query_rows;
using testing::query_text;
using testing::task_text;
using testing::TempDir;
using testing::write_file;

class FirstIndexTest : public ::testing::Test {
 protected:
  // Every test starts from a project named Demo holding two task files, T-001 and T-002.
  FirstIndexTest() : project_(make_project(dir_.path(), "Demo")) {
    write_file(dir_.path() / "tasks/T-001.md", task_text("T-001", "One"));
    write_file(dir_.path() / "tasks/T-002.md", task_text("T-002", "Two"));
  }

  fs::path index_path() const { return dir_.path() / ".vostrel" / "index.db"; }

  // The names in the project's .vostrel folder, sorted.
  std::vector<std::string> index_folder() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path() / ".vostrel")) {
      names.push_back(entry.path().filename().string());
    }
    std::ranges::sort(names);
    return names;
  }

  TempDir dir_;
  project::Project project_;
};

TEST_F(FirstIndexTest, BuildsTheIndexWhereNoneIsAndLeavesNoOtherFile) {
  auto stats = indexer::Indexer::index_new_project(project_);
  ASSERT_TRUE(stats.has_value()) << stats.error().message();
  EXPECT_EQ(stats->tasks, 2u);
  // No journal, shared-memory or temporary file is left next to the index.
  EXPECT_EQ(index_folder(), std::vector<std::string>{"index.db"});
  auto db = schema::open_connection(index_path().string());
  ASSERT_TRUE(db.has_value());
  EXPECT_EQ(query_text(*db, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(query_rows(*db, "SELECT id FROM tasks ORDER BY id"), "T-001\nT-002");
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM tasks_fts WHERE tasks_fts MATCH 'two'"), 1);
  EXPECT_EQ(query_text(*db, "PRAGMA integrity_check"), "ok");
}

TEST_F(FirstIndexTest, AnIndexAlreadyThereIsRebuiltWhereItIsKeepingItsAuditLog) {
  {
    // In this block the index is opened through `Indexer`, one audit row is added, and the
    // connection is released before the rebuild.
    auto opened = indexer::Indexer::open(dir_.path());
    ASSERT_TRUE(opened.has_value());
    auto conn = opened->lock();
    ASSERT_TRUE(conn->db()
                    .exec("INSERT INTO audit_log (id, op_name, actor, params_hash, timestamp, files_changed) "
                          "VALUES ('a1', 'task.create', 'me', 'h', '2025-01-01T00:00:00Z', '[]')")
                    .has_value());
  }
  auto stats = indexer::Indexer::index_new_project(project_);
  ASSERT_TRUE(stats.has_value()) << stats.error().message();
  EXPECT_EQ(stats->tasks, 2u);
  auto db = schema::open_connection(index_path().string());
  ASSERT_TRUE(db.has_value());
  // The rebuild replaced the task rows but kept the audit row.
  EXPECT_EQ(query_text(*db, "SELECT id FROM audit_log"), "a1");
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM tasks"), 2);
}

// Builds the project's first index in a process that cannot write a file
// past its first byte; exits with 0 when the build succeeds, 3 when it fails.
[[noreturn]] void build_without_room(const project::Project& project) {
  // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
  // process, so the build's own failure path runs.
  std::signal(SIGXFSZ, SIG_IGN);
  // The soft and hard limits are both 1 byte.
  const rlimit limit{1, 1};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::exit(indexer::Indexer::index_new_project(project).has_value() ? 0 : 3);
}

TEST_F(FirstIndexTest, AFailedBuildLeavesNothingAtTheIndexPath) {
  // The death test runs the build in a child process, so the file-size limit never reaches the
  // test process.
  EXPECT_EXIT(build_without_room(project_), ::testing::ExitedWithCode(3), "");
  // The .vostrel folder is left completely empty: no index and no temporary file.
  EXPECT_EQ(index_folder(), std::vector<std::string>{});
}

TEST_F(FirstIndexTest, NoFailingFileCallLeavesATemporaryFileOrAHalfBuiltIndex) {
  // A first run that fails nothing counts the file calls a successful build makes, and its index
  // is then removed.
  std::size_t calls = 0;
  {
    test::FaultyFileSystem counting;
    vostrel::fs::env::ScopedFileSystem scoped(counting);
    ASSERT_TRUE(indexer::Indexer::index_new_project(project_).has_value());
    calls = counting.calls();
    fs::remove(index_path());
  }
  ASSERT_GT(calls, 2u);
  // Each pass fails exactly the n-th call with EIO, covering every call the build makes.
  for (std::size_t n = 1; n <= calls; ++n) {
    SCOPED_TRACE(n);
    test::FaultyFileSystem files(n, EIO);
    vostrel::fs::env::ScopedFileSystem scoped(files);
    auto stats = indexer::Indexer::index_new_project(project_);
    // Every failure of a single call has to fail the whole build.
    ASSERT_FALSE(stats.has_value()) << "call " << n << " did not fail the first index";
    const bool moved = files.failed_call().starts_with("fsync folder");
    // Only the sync of the folder fails after the finished index is in place.
    EXPECT_EQ(index_folder(), moved ? std::vector<std::string>{"index.db"} : std::vector<std::string>{})
        << files.failed_call();
    // The index is removed so the next pass starts with no index.
    fs::remove(index_path());
  }
}

// A folder under one the index holds that is there but cannot be listed
// fails the first build, of `init` or of a fresh clone on opening, with the
// error naming it, and leaves no index: one without that folder's files
// would pass for a whole one.
TEST_F(FirstIndexTest, AFolderThatCannotBeListedFailsTheBuildNamingItAndLeavesNoIndex) {
  write_file(dir_.path() / "docs/sub/a.md", "# A\n");
  const fs::path folder = dir_.path() / "docs" / "sub";
  const std::string message = "filesystem error at " + folder.string() + ": Permission denied (os error 13)";
  test::FaultyFileSystem files;
  files.fail_reads_of(folder, EACCES);
  vostrel::fs::env::ScopedFileSystem scoped(files);
  // This also catches side files whose names begin with index.db.
  const auto no_index = [&] {
    for (const std::string& name : index_folder()) EXPECT_FALSE(name.starts_with("index.db")) << name;
  };
  auto built = indexer::Indexer::index_new_project(project_);
  ASSERT_FALSE(built.has_value());
  EXPECT_EQ(built.error().message(), message);
  no_index();
  // Building through `index_if_missing` with the default wait fails with the same message.
  auto opened = indexer::Indexer::index_if_missing(project_, {});
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().message(), message);
  no_index();
}

// The ids of the tasks the index at the project's index path holds.
std::string indexed_ids(const fs::path& root) {
  auto db = schema::open_connection((root / ".vostrel" / "index.db").string());
  EXPECT_TRUE(db.has_value());
  return db ? query_rows(*db, "SELECT id FROM tasks ORDER BY id") : "";
}

TEST_F(FirstIndexTest, AMissingIndexIsBuiltAndAnExistingOneIsLeftAsItIs) {
  ASSERT_TRUE(indexer::Indexer::index_if_missing(project_, {}).has_value());
  EXPECT_EQ(indexed_ids(dir_.path()), "T-001\nT-002");
  write_file(dir_.path() / "tasks/T-003.md", task_text("T-003", "Three"));
  ASSERT_TRUE(indexer::Indexer::index_if_missing(project_, {}).has_value());
  // The second call leaves the existing index as it is, so T-003 is not added.
  EXPECT_EQ(indexed_ids(dir_.path()), "T-001\nT-002");
}

TEST_F(FirstIndexTest, AnIndexAnotherProcessBuiltWhileItWaitedForTheWriteLockIsLeftAsItIs) {
  // Holding write.lock forces `index_if_missing` to wait.
  test::LockHolder other(dir_.path() / ".vostrel" / "write.lock");
  vostrel::fs::write_lock::Wait wait;
  int told = 0;
  // The callback runs once the wait grows long: it builds the index as the other writer, adds
  // T-003, and frees the lock.
  wait.on_long_wait = [&](const fs::path&) {
    // The other writer builds the index, and a file changes after it.
    ++told;
    ASSERT_TRUE(indexer::Indexer::index_new_project(project_).has_value());
    write_file(dir_.path() / "tasks/T-003.md", task_text("T-003", "Three"));
    other.release();
  };
  ASSERT_TRUE(indexer::Indexer::index_if_missing(project_, wait).has_value());
  EXPECT_EQ(told, 1);
  // After taking the lock the call finds the index already built and leaves it, so T-003 stays
  // out.
  EXPECT_EQ(indexed_ids(dir_.path()), "T-001\nT-002");
}

TEST_F(FirstIndexTest, AMissingIndexIsNotBuiltWhileAnotherWriterKeepsTheWriteLock) {
  test::LockHolder other(dir_.path() / ".vostrel" / "write.lock");
  vostrel::fs::write_lock::Wait wait;
  wait.limit = std::chrono::milliseconds(200);
  auto built = indexer::Indexer::index_if_missing(project_, wait);
  ASSERT_FALSE(built.has_value());
  // The wait gives up with `timed_out`, and no index file is created.
  EXPECT_EQ(built.error().os_error(), std::errc::timed_out);
  EXPECT_FALSE(fs::exists(index_path()));
}

}  // namespace
}  // namespace vostrel::index
