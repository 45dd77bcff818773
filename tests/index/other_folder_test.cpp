// An index built for another folder (the project was moved, renamed or
// copied) is rebuilt where the project now is: its audit log follows the
// project, naming each file where it now is, and its idempotency keys are
// cleared; an index of this folder is left as it is.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "fs/write_lock.h"
#include "index/indexer.h"
#include "index/schema.h"
#include "support/lock_holder.h"
#include "test_support.h"

namespace vostrel::index {
namespace {

namespace fs = std::filesystem;
using indexer::Indexer;
using testing::make_project;
using testing::query_int;
using testing::query_rows;
using testing::query_text;
using testing::task_text;
using testing::TempDir;
using testing::write_file;

class OtherFolderIndex : public ::testing::Test {
 protected:
  // Builds the index of a project at `name` with two tasks and a document,
  // and gives it an idempotency key and two audit entries: one changed a
  // task file and project.json and has undo bytes naming the task file, the
  // other changed a file of a folder whose name only starts like the
  // project's.
  project::Project built_at(const std::string& name) {
    auto project = make_project(dir_.path() / name, "Demo");
    write_file(project.root / "tasks/T-001.md", task_text("T-001", "One"));
    write_file(project.root / "tasks/T-002.md", task_text("T-002", "Two"));
    write_file(project.root / "docs/guide.md", "# Guide\n");
    EXPECT_TRUE(Indexer::index_new_project(project).has_value());
    auto indexer = Indexer::open(project.root);
    EXPECT_TRUE(indexer.has_value());
    auto conn = indexer->lock();
    const std::string r = project.root.string();
    auto insert = conn->db().prepare(
        "INSERT INTO audit_log (id, op_name, actor, params_hash, timestamp, files_changed, undo_data) "
        "VALUES (?1, 'task.update', 'cli', 'h', ?2, ?3, ?4)");
    EXPECT_TRUE(insert.has_value());
    insert->bind_text(1, "a1").bind_text(2, "2025-01-01T00:00:00Z");
    insert->bind_text(3, "[\"" + r + "/tasks/T-001.md\",\"" + r + "/project.json\"]");
    insert->bind_text(4, "{\"path\":\"" + r + "/tasks/T-001.md\"}");
    EXPECT_TRUE(insert->run().has_value());
    insert->reset();
    insert->bind_text(1, "a2").bind_text(2, "2025-01-02T00:00:00Z");
    insert->bind_text(3, "[\"" + r + "2/tasks/T-001.md\"]");
    insert->bind_null(4);
    EXPECT_TRUE(insert->run().has_value());
    EXPECT_TRUE(conn->db()
                    .exec("INSERT INTO idempotency_keys (key, op_name, result_hash, timestamp) "
                          "VALUES ('k1', 'task.create', 'r', '2025-01-01T00:00:00Z')")
                    .has_value());
    return project;
  }

  // The project at `from` as it is after `mv from to`.
  project::Project moved(const std::string& from, const std::string& to) {
    fs::create_directories((dir_.path() / to).parent_path());
    fs::rename(dir_.path() / from, dir_.path() / to);
    return make_project(dir_.path() / to, "Demo");
  }

  // Every key of the index's rows, with the ids of the tasks, the audit
  // entries with their changed files (listed and indexed) and undo bytes,
  // and the idempotency keys.
  std::string index_of(const project::Project& project) {
    auto indexer = Indexer::open(project.root);
    EXPECT_TRUE(indexer.has_value());
    auto conn = indexer->lock();
    std::string rows;
    for (const char* sql :
         {"SELECT path FROM files_meta ORDER BY path", "SELECT id || ' ' || path FROM tasks ORDER BY id",
          "SELECT path FROM docs ORDER BY path",
          "SELECT id || ' ' || files_changed || ' ' || ifnull(undo_data, '-') FROM audit_log ORDER BY id",
          "SELECT audit_id || ' ' || path FROM audit_files ORDER BY audit_id, path",
          "SELECT key FROM idempotency_keys"}) {
      rows += (rows.empty() ? "" : "\n") + query_rows(conn->db(), sql);
    }
    return rows;
  }

  // index_of for a project with the rows of the fixture's files keyed
  // under `root` and whatever the case added, the audit entries naming the
  // project's files under `logged` (the undo bytes as built under `built`)
  // and, when `keys`, the idempotency key.
  static std::string expected(const fs::path& root, const fs::path& logged, const fs::path& built, bool keys,
                              const std::string& more = "") {
    const std::string r = root.string();
    const std::string l = logged.string();
    const std::string b = built.string();
    return r + "/docs/guide.md\n" + r + "/tasks/T-001.md\n" + r + "/tasks/T-002.md\n" + more + "T-001 " + r +
           "/tasks/T-001.md\nT-002 " + r + "/tasks/T-002.md\n" + r + "/docs/guide.md\n" + "a1 [\"" + l +
           "/tasks/T-001.md\",\"" + l + "/project.json\"] {\"path\":\"" + b + "/tasks/T-001.md\"}\na2 [\"" +
           b + "2/tasks/T-001.md\"] -\na1 " + l + "/project.json\na1 " + l + "/tasks/T-001.md\na2 " + b +
           "2/tasks/T-001.md" + (keys ? "\nk1" : "\n");
  }

  // The index of a project built where it is and never moved.
  static std::string expected_at(const fs::path& root) { return expected(root, root, root, true); }

  // The project at `from` as it is after `cp -a from to`.
  project::Project copied(const std::string& from, const std::string& to) {
    fs::copy(dir_.path() / from, dir_.path() / to, fs::copy_options::recursive);
    return make_project(dir_.path() / to, "Demo");
  }

  // Removes every task and document file of `project` and rebuilds its
  // index: no file row is left.
  void emptied(const project::Project& project) {
    fs::remove_all(project.root / "tasks");
    fs::remove_all(project.root / "docs");
    auto indexer = Indexer::open(project.root);
    ASSERT_TRUE(indexer.has_value());
    ASSERT_TRUE(indexer->full_reindex(project).has_value());
  }

  // Makes the project's index one that a version without the record of its
  // folder left.
  void from_before_the_record(const project::Project& project) {
    auto db = schema::open_connection(Indexer::path_of(project.root).string());
    ASSERT_TRUE(db.has_value());
    ASSERT_TRUE(db->exec("DROP TABLE built_for; DELETE FROM schema_version WHERE version = 14").has_value());
  }

  // The keys of the index's file rows, the changed files of audit entry a1
  // as the index of changed files holds them, the idempotency keys ("no
  // key" for none) and the folder the index records, " | " between them.
  std::string standing_of(const project::Project& project) {
    auto indexer = Indexer::open(project.root);
    EXPECT_TRUE(indexer.has_value());
    auto conn = indexer->lock();
    const std::string keys = query_text(conn->db(), "SELECT group_concat(key, ' ') FROM idempotency_keys");
    return query_text(conn->db(),
                      "SELECT ifnull(group_concat(path, ' '), '') FROM (SELECT path FROM files_meta ORDER BY "
                      "path)") +
           " | " +
           query_text(
               conn->db(),
               "SELECT group_concat(path, ' ') FROM (SELECT path FROM audit_files WHERE audit_id = 'a1' "
               "ORDER BY path)") +
           " | " + (keys == "<null>" ? "no key" : keys) + " | built for " +
           query_text(conn->db(), "SELECT root FROM built_for");
  }

  Status rebuild_if_elsewhere(const project::Project& project,
                              const vostrel::fs::write_lock::Wait& wait = {}) {
    auto indexer = Indexer::open(project.root);
    if (!indexer) return fail(indexer.error());
    return indexer->rebuild_if_built_elsewhere(project, wait);
  }

  TempDir dir_;
};

// Wherever the folders lie, names of entity folders in their paths
// included: the log names each file of the project where it now is, the
// file of the folder next to the old one and the undo bytes stay as
// written, and no key is left to answer with a file of the old folder.
TEST_F(OtherFolderIndex, AMovedProjectsIndexIsRebuiltWhereItIsWithItsHistoryAndWithoutItsKeys) {
  const struct {
    const char* from;
    const char* to;
  } moves[] = {{"a", "b"}, {"docs/tasks/a", "b"}, {"a", "tasks/epics/b"}, {"ab", "a"}};
  for (const auto& move : moves) {
    SCOPED_TRACE(std::string(move.from) + " -> " + move.to);
    const fs::path from = dir_.path() / move.from;
    built_at(move.from);
    const auto project = moved(move.from, move.to);
    ASSERT_TRUE(rebuild_if_elsewhere(project).has_value());
    EXPECT_EQ(index_of(project), expected(project.root, project.root, from, false));
    fs::remove_all(project.root);
  }
}

// A row keyed under this folder beside rows of the folder the project came
// from (a file re-indexed after the move, before the rebuild), whichever end
// of the keys the old rows take.
TEST_F(OtherFolderIndex, RowsOfTwoFoldersAreRebuiltWhicheverSortsFirst) {
  for (const char* old_name : {"a", "c"}) {
    SCOPED_TRACE(old_name);
    fs::remove_all(dir_.path() / "b");
    built_at(old_name);
    const auto project = moved(old_name, "b");
    write_file(project.root / "tasks/T-003.md", task_text("T-003", "Three"));
    {
      auto indexer = Indexer::open(project.root);
      ASSERT_TRUE(indexer.has_value());
      ASSERT_TRUE(indexer->upsert_task_path(project, project.root / "tasks/T-003.md").has_value());
    }
    ASSERT_TRUE(rebuild_if_elsewhere(project).has_value());
    const std::string r = project.root.string();
    std::string rows =
        expected(project.root, project.root, dir_.path() / old_name, false, r + "/tasks/T-003.md\n");
    const std::string t2 = "T-002 " + r + "/tasks/T-002.md\n";
    rows.insert(rows.find(t2) + t2.size(), "T-003 " + r + "/tasks/T-003.md\n");
    EXPECT_EQ(index_of(project), rows);
  }
}

TEST_F(OtherFolderIndex, AnIndexOfThisFolderIsLeftAsItIs) {
  const auto project = built_at("a");
  write_file(project.root / "tasks/T-003.md", task_text("T-003", "Added by hand"));
  ASSERT_TRUE(rebuild_if_elsewhere(project).has_value());
  EXPECT_EQ(index_of(project), expected_at(project.root));
}

// A project whose every task and document is gone, copied: no file row is
// left to tell the other folder, the index's record of its folder does. The
// copy is rebuilt, its log names its own files and its keys are gone; the
// original keeps its index.
TEST_F(OtherFolderIndex, ACopyWithNoFileLeftIsKnownByTheFolderItsIndexRecords) {
  const auto original = built_at("a");
  emptied(original);
  const auto copy = copied("a", "b");
  write_file(copy.root / "tasks/T-003.md", task_text("T-003", "Added by hand"));
  ASSERT_TRUE(rebuild_if_elsewhere(copy).has_value());
  const std::string b = copy.root.string();
  EXPECT_EQ(standing_of(copy), b + "/tasks/T-003.md | " + b + "/project.json " + b +
                                   "/tasks/T-001.md | no key | built for " + b);
  ASSERT_TRUE(rebuild_if_elsewhere(original).has_value());
  const std::string a = original.root.string();
  EXPECT_EQ(standing_of(original),
            " | " + a + "/project.json " + a + "/tasks/T-001.md | k1 | built for " + a);
}

// An index from before the record of its folder (migrated now, the record
// still empty) is judged by its file rows; with none, nothing tells where
// it was built, so it is rebuilt (cheaply: no file is indexed) and its keys
// go, wherever it is; its log, whose folder nothing tells, stays as
// written. Every rebuild records the folder, and so does the first opening
// of one whose rows are its folder's own.
TEST_F(OtherFolderIndex, AnIndexFromBeforeTheRecordIsJudgedByItsRowsAndGetsTheRecord) {
  const struct {
    const char* name;
    bool keep_files;  // else every task and document is removed first
    bool copy;        // opened as a copy in "b", else where it was built
    // standing_of after the opening, "{a}" and "{b}" standing for the folders
    const char* standing;
  } cases[] = {
      {"its own rows", true, false,
       "{a}/docs/guide.md {a}/tasks/T-001.md {a}/tasks/T-002.md | {a}/project.json {a}/tasks/T-001.md | k1 | "
       "built for {a}"},
      {"rows of another folder", true, true,
       "{b}/docs/guide.md {b}/tasks/T-001.md {b}/tasks/T-002.md {b}/tasks/T-003.md | {b}/project.json "
       "{b}/tasks/T-001.md | no key | built for {b}"},
      {"no file row where it was built", false, false,
       "{a}/tasks/T-003.md | {a}/project.json {a}/tasks/T-001.md | no key | built for {a}"},
      {"no file row in a copy", false, true,
       "{b}/tasks/T-003.md | {a}/project.json {a}/tasks/T-001.md | no key | built for {b}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_.path() / "a");
    fs::remove_all(dir_.path() / "b");
    auto project = built_at("a");
    if (!c.keep_files) emptied(project);
    from_before_the_record(project);
    if (c.copy) project = copied("a", "b");
    write_file(project.root / "tasks/T-003.md", task_text("T-003", "Added by hand"));
    ASSERT_TRUE(rebuild_if_elsewhere(project).has_value());
    std::string standing = c.standing;
    for (const auto& [mark, folder] : {std::pair{"{a}", "a"}, std::pair{"{b}", "b"}}) {
      for (auto at = standing.find(mark); at != std::string::npos; at = standing.find(mark)) {
        standing.replace(at, 3, (dir_.path() / folder).string());
      }
    }
    EXPECT_EQ(standing_of(project), standing);
  }
}

TEST_F(OtherFolderIndex, AnIndexAnotherProcessRebuiltWhileItWaitedForTheWriteLockIsLeftAsItIs) {
  built_at("a");
  const auto project = moved("a", "b");
  test::LockHolder other(project.root / ".vostrel" / "write.lock");
  vostrel::fs::write_lock::Wait wait;
  int told = 0;
  wait.on_long_wait = [&](const fs::path&) {
    // The other writer rebuilds the index, and a file is added after it.
    ++told;
    auto indexer = Indexer::open(project.root);
    ASSERT_TRUE(indexer.has_value());
    ASSERT_TRUE(indexer->full_reindex(project).has_value());
    write_file(project.root / "tasks/T-003.md", task_text("T-003", "Added by hand"));
    other.release();
  };
  ASSERT_TRUE(rebuild_if_elsewhere(project, wait).has_value());
  EXPECT_EQ(told, 1);
  // Rows as the other writer left them: nothing is done a second time.
  EXPECT_EQ(index_of(project), expected(project.root, dir_.path() / "a", dir_.path() / "a", true));
}

}  // namespace
}  // namespace vostrel::index
