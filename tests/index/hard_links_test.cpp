// An index whose files another folder shares through hard links (a copy
// made with `cp -al`, a snapshot) is made the project's own, under the
// write lock, before anything writes to it: the copy holds what the index
// held, and the other folder's index is never written.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fs/atomic.h"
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
using indexer::Indexer;
using testing::make_project;
using testing::query_int;
using testing::query_rows;
using testing::task_text;
using testing::TempDir;
using testing::write_file;

constexpr const char* kIndexFiles[] = {"index.db", "index.db-wal", "index.db-shm"};

struct stat stat_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

class SharedIndexFiles : public ::testing::Test {
 protected:
  // Project a with its index, an audit entry and an idempotency key, and a
  // connection that keeps it open (as a's server would) with a committed
  // entry still in the WAL; then b, a copy of a whose files are hard links
  // to a's, WAL and shared-memory file included.
  SharedIndexFiles()
      : a_(make_project(dir_.path() / "a", "Demo")), b_(make_project(dir_.path() / "b", "Demo")) {
    write_file(a_.root / "tasks/T-001.md", task_text("T-001", "One"));
    EXPECT_TRUE(Indexer::index_new_project(a_).has_value());
    auto live = schema::open_connection(file_of(a_, "index.db").string());
    EXPECT_TRUE(live.has_value());
    live_.emplace(std::move(*live));
    EXPECT_TRUE(
        live_
            ->exec("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"
                   "INSERT INTO audit_log (id, op_name, actor, params_hash, timestamp, files_changed) "
                   "VALUES ('a1', 'task.create', 'cli', 'h', '2025-01-01T00:00:00Z', '[]');"
                   "INSERT INTO idempotency_keys (key, op_name, result_hash, timestamp) "
                   "VALUES ('k1', 'task.create', 'r', '2025-01-01T00:00:00Z')")
            .has_value());
    fs::copy(a_.root, b_.root, fs::copy_options::recursive | fs::copy_options::create_hard_links);
    for (const char* name : kIndexFiles) {
      EXPECT_EQ(stat_of(file_of(b_, name)).st_nlink, 2u) << name;
      a_inodes_.push_back(stat_of(file_of(a_, name)).st_ino);
    }
  }

  static fs::path file_of(const project::Project& project, const std::string& name) {
    return project.root / ".vostrel" / name;
  }

  // a's index as its open connection reads it: its rows, log and keys.
  std::string a_as_its_server_sees_it() {
    return query_rows(*live_, "SELECT path FROM files_meta") + "\n" +
           query_rows(*live_, "SELECT id FROM audit_log") + "\n" +
           query_rows(*live_, "SELECT key FROM idempotency_keys");
  }

  // a's files are where they were, each of one name, holding a's index.
  void expect_a_untouched() {
    for (std::size_t i = 0; i < std::size(kIndexFiles); ++i) {
      const struct stat now = stat_of(file_of(a_, kIndexFiles[i]));
      EXPECT_EQ(now.st_ino, a_inodes_[i]) << kIndexFiles[i];
      EXPECT_EQ(now.st_nlink, 1u) << kIndexFiles[i];
    }
    EXPECT_EQ(a_as_its_server_sees_it(), a_.root.string() + "/tasks/T-001.md\na1\nk1");
  }

  TempDir dir_;
  project::Project a_;
  project::Project b_;
  std::optional<sqlite::Database> live_;
  std::vector<ino_t> a_inodes_;
};

TEST_F(SharedIndexFiles, ACopyGetsFilesOfItsOwnHoldingTheIndexBeforeItIsRebuiltThere) {
  ASSERT_TRUE(Indexer::own_shared_files(b_, {}).has_value());
  for (const char* name : kIndexFiles) EXPECT_EQ(stat_of(file_of(b_, name)).st_nlink, 1u) << name;
  expect_a_untouched();

  // The copy is then a copied project like any other: rebuilt for b, with
  // the log it held and without keys.
  auto opened = Indexer::open(b_.root);
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  ASSERT_TRUE(opened->rebuild_if_built_elsewhere(b_, {}).has_value());
  {
    auto conn = opened->lock();
    EXPECT_EQ(query_rows(conn->db(), "SELECT path FROM files_meta"), b_.root.string() + "/tasks/T-001.md");
    EXPECT_EQ(query_rows(conn->db(), "SELECT id FROM audit_log"), "a1");
    EXPECT_EQ(query_int(conn->db(), "SELECT COUNT(*) FROM idempotency_keys"), 0);
  }
  expect_a_untouched();

  // a, now the one name of each of its files, is left as it is.
  ASSERT_TRUE(Indexer::own_shared_files(a_, {}).has_value());
  expect_a_untouched();
}

TEST_F(SharedIndexFiles, TheOriginalOpenedFirstGetsTheCopyAndLeavesTheOtherFolderItsFiles) {
  std::vector<ino_t> b_inodes;
  for (const char* name : kIndexFiles) b_inodes.push_back(stat_of(file_of(b_, name)).st_ino);
  ASSERT_TRUE(Indexer::own_shared_files(a_, {}).has_value());
  for (std::size_t i = 0; i < std::size(kIndexFiles); ++i) {
    EXPECT_EQ(stat_of(file_of(a_, kIndexFiles[i])).st_nlink, 1u) << kIndexFiles[i];
    EXPECT_EQ(stat_of(file_of(b_, kIndexFiles[i])).st_ino, b_inodes[i]) << kIndexFiles[i];
    EXPECT_EQ(stat_of(file_of(b_, kIndexFiles[i])).st_nlink, 1u) << kIndexFiles[i];
  }
  auto opened = Indexer::open(a_.root);
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  auto conn = opened->lock();
  EXPECT_EQ(query_rows(conn->db(), "SELECT id FROM audit_log"), "a1");
  EXPECT_EQ(query_rows(conn->db(), "SELECT key FROM idempotency_keys"), "k1");
}

TEST_F(SharedIndexFiles, NothingIsCopiedWhileAnotherWriterHoldsTheWriteLock) {
  test::LockHolder other(vostrel::fs::write_lock::path_of(b_.root));
  vostrel::fs::write_lock::Wait wait;
  wait.limit = std::chrono::milliseconds(200);
  auto owned = Indexer::own_shared_files(b_, wait);
  ASSERT_FALSE(owned.has_value());
  EXPECT_EQ(owned.error().message(), "filesystem error at " +
                                         vostrel::fs::write_lock::path_of(b_.root).string() +
                                         ": another writer holds the project's write lock");
  for (const char* name : kIndexFiles) EXPECT_EQ(stat_of(file_of(b_, name)).st_nlink, 2u) << name;
}

// `init` over a folder whose index is another folder's too rebuilds only
// its own copy.
TEST_F(SharedIndexFiles, AFirstBuildOverASharedIndexRebuildsItsOwnCopy) {
  write_file(b_.root / "tasks/T-002.md", task_text("T-002", "Only in b"));
  auto built = Indexer::index_new_project(b_);
  ASSERT_TRUE(built.has_value()) << built.error().message();
  EXPECT_EQ(built->tasks, 2u);
  for (const char* name : kIndexFiles) {
    if (fs::exists(file_of(b_, name))) {
      EXPECT_EQ(stat_of(file_of(b_, name)).st_nlink, 1u) << name;
    }
  }
  expect_a_untouched();
}

// The names in `folder` that carry a temporary name's mark, sorted.
std::vector<std::string> temporary_names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.find(vostrel::fs::atomic::kTempMark) != std::string::npos) names.push_back(name);
  }
  std::ranges::sort(names);
  return names;
}

// A copy killed just before the rename that puts its private copy of the
// index in place (its temporary name cannot even be removed, as after a
// kill) leaves that copy beside the index. The next command that takes the
// write lock to copy removes it at once, however recent or old, and makes
// its own copy.
TEST(KilledPrivateCopy, IsRemovedByTheNextCopyWhateverItsAge) {
  for (const bool backdated : {false, true}) {
    SCOPED_TRACE(backdated ? "three hours old" : "fresh");
    TempDir dir;
    const auto a = make_project(dir.path() / "a", "Demo");
    const auto b = make_project(dir.path() / "b", "Demo");
    write_file(a.root / "tasks/T-001.md", task_text("T-001", "One"));
    ASSERT_TRUE(Indexer::index_new_project(a).has_value());
    const fs::path index = Indexer::path_of(b.root);
    // The call that renames the copy over b's index, found by failing each
    // call in turn on a fresh `cp -al` copy, with the removal that follows.
    for (std::size_t call = 1;; ++call) {
      ASSERT_LT(call, 200u) << "no rename of " << index;
      fs::remove_all(b.root);
      fs::copy(a.root, b.root, fs::copy_options::recursive | fs::copy_options::create_hard_links);
      test::FaultyFileSystem killed(call, EIO);
      killed.also_fail(call + 1, EIO);
      {
        vostrel::fs::env::ScopedFileSystem scope(killed);
        ASSERT_FALSE(Indexer::own_shared_files(b, {}).has_value());
      }
      if (killed.failed_call().starts_with("rename " + index.string() + ";")) break;
    }
    const std::vector<std::string> left = temporary_names_in(index.parent_path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0].starts_with("index.db.vostrel-tmp-")) << left[0];
    ASSERT_EQ(stat_of(index).st_nlink, 2u);
    if (backdated) {
      fs::last_write_time(index.parent_path() / left[0],
                          fs::file_time_type::clock::now() - std::chrono::hours(3));
    }

    ASSERT_TRUE(Indexer::own_shared_files(b, {}).has_value());
    EXPECT_EQ(temporary_names_in(index.parent_path()), std::vector<std::string>{});
    EXPECT_EQ(stat_of(index).st_nlink, 1u);
    EXPECT_EQ(stat_of(Indexer::path_of(a.root)).st_nlink, 1u);
  }
}

}  // namespace
}  // namespace vostrel::index
