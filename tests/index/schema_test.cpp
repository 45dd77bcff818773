#include "index/schema.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "index/built_for.h"
#include "test_support.h"

namespace vostrel::index {
namespace {

using testing::query_int;
using testing::query_rows;
using testing::query_text;
using testing::TempDir;

// Opens a connection with schema::open_connection but applies no migration, so a test can shape
// the file before apply_migrations sees it.
sqlite::Database open_raw(const std::string& path) {
  auto db = schema::open_connection(path);
  EXPECT_TRUE(db.has_value()) << db.error().message();
  return std::move(*db);
}

// Applies migrations 1..last by hand, as an older build would have left the file.
void apply_up_to(sqlite::Database& db, std::uint32_t last) {
  ASSERT_TRUE(db.exec("PRAGMA foreign_keys = ON").has_value());
  // The version table must exist before the loop writes one row per applied migration into it.
  ASSERT_TRUE(schema::ensure_version_table(db).has_value());
  for (const auto& m : schema::migrations()) {
    // The break assumes migrations() is sorted by version, so apply_up_to(db, 6) runs exactly
    // versions 1 through 6.
    if (m.version > last) break;
    auto st = db.exec(m.sql);
    ASSERT_TRUE(st.has_value()) << m.version << ": " << st.error().message();
    // Each version row gets the text 'x' in its second column where apply_migrations writes a UTC
    // time. No transaction wraps a step, so a failed migration leaves the earlier ones in place.
    auto insert = db.prepare("INSERT INTO schema_version VALUES (?1, 'x')");
    ASSERT_TRUE(insert.has_value());
    insert->bind_int64(1, m.version);
    ASSERT_TRUE(insert->run().has_value());
  }
}

TEST(Schema, FreshDatabaseGetsEveryMigrationAndObject) {
  TempDir dir;
  auto db = open_raw((dir.path() / "index.db").string());
  auto version = schema::apply_migrations(db);
  ASSERT_TRUE(version.has_value()) << version.error().message();
  // The returned value is the highest applied version, and the concatenated list shows that no
  // version was skipped or repeated.
  EXPECT_EQ(*version, 14u);
  EXPECT_EQ(query_rows(db, "SELECT group_concat(version, ',') FROM schema_version"),
            "1,2,3,4,5,6,7,8,9,10,11,12,13,14");
  // applied_at is the index form of a UTC time.
  EXPECT_NE(query_text(db, "SELECT applied_at FROM schema_version WHERE version = 1").find("+00:00"),
            std::string::npos);

  // Names starting with sqlite_ are the engine's internal objects, and tasks_fts_ names are the
  // shadow tables of the full-text table. Both are left out so only the schema's own objects are
  // compared. Ordering by type then name puts indexes first, then tables, then triggers.
  const std::string objects =
      query_rows(db,
                 "SELECT type || ' ' || name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' "
                 "AND name NOT LIKE 'tasks_fts_%' ORDER BY type, name");
  EXPECT_EQ(objects, R"x(index comments_created_at_idx
index comments_task_id_idx
index idx_audit_files_path
index idx_audit_log_actor
index idx_audit_log_op_name
index idx_audit_log_timestamp
index idx_dependencies_depends_on
index idx_docs_project
index idx_docs_updated_at
index idx_epics_code
index idx_epics_name
index idx_files_meta_failed
index idx_files_meta_kind
index idx_milestones_date
index idx_milestones_parent
index idx_sprints_dates
index idx_task_tags_tag
index idx_tasks_due
index idx_tasks_epic
index idx_tasks_priority
index idx_tasks_project
index idx_tasks_sprint
index idx_tasks_status
index idx_tasks_updated_at
index task_assignees_assignee_idx
index task_checklist_task_id_idx
index tasks_completed_at_idx
index tasks_order_key_idx
index tasks_parent_id_idx
index wikilinks_target_idx
table audit_files
table audit_log
table built_for
table comments
table dependencies
table docs
table epics
table files_meta
table idempotency_keys
table milestones
table schema_version
table sprints
table tags
table task_assignees
table task_checklist
table task_tags
table tasks
table tasks_fts
table wikilinks
trigger audit_log_files
trigger tasks_ad
trigger tasks_ai
trigger tasks_au)x");

  EXPECT_EQ(query_rows(db, "SELECT group_concat(name, ',') FROM pragma_table_info('tasks')"),
            "id,path,project,title,body,status,priority,due,assigned_to,created_at,updated_at,"
            "content_hash,order_key,extra_json,description,parent_id,story_points,start_date,"
            "estimated_completion,completed_at,sprint,epic");
  EXPECT_EQ(query_rows(db, "SELECT group_concat(name, ',') FROM pragma_table_info('epics')"),
            "id,path,name,status,color,created_at,updated_at,content_hash,code");
  EXPECT_EQ(query_rows(db, "SELECT group_concat(name, ',') FROM pragma_table_info('files_meta')"),
            "path,kind,mtime_ns,size_bytes,content_hash,parsed_ok,parse_error,last_indexed_at,duplicate_id");
  // The due index is partial and holds only tasks that have a due date; its exact stored SQL text
  // is compared.
  EXPECT_EQ(query_text(db, "SELECT sql FROM sqlite_master WHERE name = 'idx_tasks_due'"),
            "CREATE INDEX idx_tasks_due ON tasks(due) WHERE due IS NOT NULL");
  EXPECT_EQ(query_text(db, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(query_int(db, "PRAGMA foreign_keys"), 1);
}

// A second apply_migrations on the same file must leave every version row, applied_at time
// included, as it was.
TEST(Schema, ReopeningAppliesNothing) {
  TempDir dir;
  const std::string path = (dir.path() / "index.db").string();
  std::string before;
  {
    auto db = open_raw(path);
    ASSERT_TRUE(schema::apply_migrations(db).has_value());
    before = query_rows(db, "SELECT version, applied_at FROM schema_version");
  }
  auto db = open_raw(path);
  auto version = schema::apply_migrations(db);
  ASSERT_TRUE(version.has_value());
  EXPECT_EQ(*version, 14u);
  EXPECT_EQ(query_rows(db, "SELECT version, applied_at FROM schema_version"), before);
}

// A database from before the changed-files index gains it on open, with the
// entries it already holds; later entries are added with their audit row.
TEST(Schema, ChangedFilesIndexCoversOldAndNewAuditRows) {
  TempDir dir;
  const std::string path = (dir.path() / "index.db").string();
  const std::string insert =
      "INSERT INTO audit_log (id, op_name, actor, params_hash, timestamp, files_changed, undo_data) "
      "VALUES ";
  {
    auto db = open_raw(path);
    ASSERT_TRUE(schema::apply_migrations(db).has_value());
    // Removing the trigger, the audit_files table and version 12's row makes the file look as it
    // did before migration 12, which creates them.
    ASSERT_TRUE(db.exec("DROP TRIGGER audit_log_files; DROP TABLE audit_files; "
                        "DELETE FROM schema_version WHERE version = 12")
                    .has_value());
    // Row 'a' lists one path twice, 'b' holds text that is not JSON, and 'c' holds a JSON object
    // rather than an array. Only 'a' is expected to yield an audit_files row, and only one, since
    // its two paths are the same.
    ASSERT_TRUE(
        db.exec(insert +
                "('a', 'task.update', 'cli', 'h', 't1', '[\"/p/tasks/T-1.md\",\"/p/tasks/T-1.md\"]', NULL),"
                "('b', 'task.update', 'cli', 'h', 't2', 'not json', NULL),"
                "('c', 'task.update', 'cli', 'h', 't3', '{\"x\": 1}', NULL)")
            .has_value());
  }
  auto db = open_raw(path);
  ASSERT_EQ(*schema::apply_migrations(db), 14u);
  // Row 'd' is written after the upgrade, so its audit_files rows come from the trigger. The
  // number 7 in its array yields no row.
  ASSERT_TRUE(
      db.exec(insert + "('d', 'doc.move', 'cli', 'h', 't4', '[\"/p/docs/a.md\",\"/p/docs/b.md\", 7]', NULL)")
          .has_value());
  // Expected result: one row for 'a' (its duplicate path collapsed) and two for 'd', each carrying
  // its audit row's timestamp. 'b' and 'c' add nothing.
  EXPECT_EQ(
      query_rows(
          db, "SELECT path || ' ' || audit_id || ' ' || timestamp FROM audit_files ORDER BY audit_id, path"),
      "/p/tasks/T-1.md a t1\n/p/docs/a.md d t4\n/p/docs/b.md d t4");
}

// With version 5's row and its wikilinks table removed, versions 1–4 and 6–14 are still recorded.
// apply_migrations must run version 5 alone, not stop because the highest version is already
// present.
TEST(Schema, MissingMiddleVersionIsApplied) {
  TempDir dir;
  const std::string path = (dir.path() / "index.db").string();
  {
    auto db = open_raw(path);
    ASSERT_TRUE(schema::apply_migrations(db).has_value());
    ASSERT_TRUE(db.exec("DROP TABLE wikilinks; DELETE FROM schema_version WHERE version = 5").has_value());
  }
  auto db = open_raw(path);
  auto version = schema::apply_migrations(db);
  ASSERT_TRUE(version.has_value()) << version.error().message();
  EXPECT_EQ(*version, 14u);
  // Exactly 14 rows means version 5 was added once and no other version was written again.
  EXPECT_EQ(query_int(db, "SELECT COUNT(*) FROM schema_version"), 14);
  EXPECT_EQ(
      query_int(db, "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('wikilinks', 'wikilinks_target_idx')"),
      2);
}

TEST(Schema, StatusCheckIsGoneWhilePriorityCheckStays) {
  auto db = open_raw(":memory:");
  ASSERT_TRUE(schema::apply_migrations(db).has_value());
  // The stored CREATE TABLE text for tasks has no status CHECK, so the status 'review' is accepted
  // below while the priority 'urgent' is refused.
  EXPECT_EQ(query_text(db, "SELECT sql FROM sqlite_master WHERE name = 'tasks'").find("CHECK (status IN"),
            std::string::npos);
  EXPECT_TRUE(db.exec("INSERT INTO tasks (id, path, project, title, body, status, priority, created_at, "
                      "updated_at, content_hash) VALUES ('T-1', 'p1', 'P', 't', 'b', 'review', 'high', "
                      "'c', 'u', 'h')")
                  .has_value());
  auto refused = db.exec(
      "INSERT INTO tasks (id, path, project, title, body, status, priority, created_at, "
      "updated_at, content_hash) VALUES ('T-2', 'p2', 'P', 't', 'b', 'todo', 'urgent', "
      "'c', 'u', 'h')");
  ASSERT_FALSE(refused.has_value());
  // The wrapper prefixes SQLite's own constraint message with "index error: ".
  EXPECT_EQ(refused.error().message(),
            "index error: CHECK constraint failed: priority IN ('low','medium','high','critical')");
  // sql IS NOT NULL leaves out the automatic indexes SQLite makes for key constraints. The 10
  // counted are the seven idx_tasks_* indexes and the three tasks_*_idx indexes listed in the
  // first test.
  EXPECT_EQ(query_int(db,
                      "SELECT COUNT(*) FROM sqlite_master WHERE tbl_name = 'tasks' AND type = 'index' "
                      "AND sql IS NOT NULL"),
            10);
  EXPECT_EQ(query_int(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'tasks'"),
            3);
}

// Rows written at version 6 have eight columns. They must come through the later table rebuilds
// with every value kept and the added duplicate_id column set to NULL.
TEST(Schema, FilesMetaRowsSurviveTheKindRebuilds) {
  auto db = open_raw(":memory:");
  apply_up_to(db, 6);
  ASSERT_TRUE(
      db.exec("INSERT INTO files_meta VALUES ('/p/tasks/T-1.md', 'task', 12, 34, 'h', 0, 'bad', 't1'),"
              " ('/p/docs/a.md', 'doc', 5, 6, 'h2', 1, NULL, 't2')")
          .has_value());
  auto version = schema::apply_migrations(db);
  ASSERT_TRUE(version.has_value()) << version.error().message();
  // query_rows separates columns with | and shows NULL as <null>.
  EXPECT_EQ(query_rows(db, "SELECT * FROM files_meta ORDER BY path"),
            "/p/docs/a.md|doc|5|6|h2|1|<null>|t2|<null>\n/p/tasks/T-1.md|task|12|34|h|0|bad|t1|<null>");
  EXPECT_TRUE(
      db.exec("INSERT INTO files_meta VALUES ('e', 'epic', 1, 1, 'h', 1, NULL, 't', NULL)").has_value());
  // The rebuilt kind check accepts 'epic' but refuses 'image'.
  EXPECT_FALSE(
      db.exec("INSERT INTO files_meta VALUES ('x', 'image', 1, 1, 'h', 1, NULL, 't', NULL)").has_value());
  EXPECT_EQ(query_int(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_files_meta_kind'"), 1);
}

// An index of an older build gains the index on failed files, covering the
// failed rows it already holds, and no file is held twice yet.
TEST(Schema, FailedRowsOfAnOlderIndexAreFoundThroughTheirNewIndex) {
  auto db = open_raw(":memory:");
  apply_up_to(db, 12);
  ASSERT_TRUE(db.exec("INSERT INTO files_meta VALUES ('/p/tasks/T-1.md', 'task', 1, 2, 'h', 0, 'bad', 't1'),"
                      " ('/p/tasks/T-2.md', 'task', 1, 2, 'h', 1, NULL, 't1')")
                  .has_value());
  // INDEXED BY makes the query fail if idx_files_meta_failed is missing or cannot serve parsed_ok
  // = 0. Success shows the index exists and covers the failed row written before it. The row that
  // parsed fine is not returned.
  ASSERT_EQ(*schema::apply_migrations(db), 14u);
  EXPECT_EQ(query_rows(db,
                       "SELECT path, duplicate_id FROM files_meta INDEXED BY idx_files_meta_failed "
                       "WHERE parsed_ok = 0"),
            "/p/tasks/T-1.md|<null>");
}

// Deleting a task must remove its rows in task_tags, dependencies, task_assignees, task_checklist
// and comments, along with its full-text entry. Its wikilinks row and the shared tag stay. The
// dependency target T-9 and the link target T-2 have no task row.
TEST(Schema, DeletingATaskCascadesToItsChildRowsOnly) {
  auto db = open_raw(":memory:");
  ASSERT_TRUE(schema::apply_migrations(db).has_value());
  ASSERT_TRUE(db.exec(R"sql(
    INSERT INTO tasks (id, path, project, title, body, status, priority, created_at, updated_at, content_hash)
      VALUES ('T-1', 'p', 'P', 'Café ordering', 'body words', 'todo', 'low', 'c', 'u', 'h');
    INSERT INTO tags VALUES ('ui');
    INSERT INTO task_tags VALUES ('T-1', 'ui');
    INSERT INTO dependencies VALUES ('T-1', 'T-9');
    INSERT INTO task_assignees VALUES ('T-1', 'ann');
    INSERT INTO task_checklist (item_id, task_id, text) VALUES ('i1', 'T-1', 'x');
    INSERT INTO comments VALUES ('c1', 'T-1', 'ann', 'now', 'hi');
    INSERT INTO wikilinks VALUES ('T-1', 'T-2');
  )sql")
                  .has_value());
  // Full-text search sees the row, accents folded.
  EXPECT_EQ(query_int(db, "SELECT COUNT(*) FROM tasks_fts WHERE tasks_fts MATCH 'cafe'"), 1);
  ASSERT_TRUE(db.exec("DELETE FROM tasks WHERE id = 'T-1'").has_value());
  EXPECT_EQ(query_int(db,
                      "SELECT (SELECT COUNT(*) FROM task_tags) + (SELECT COUNT(*) FROM dependencies) + "
                      "(SELECT COUNT(*) FROM task_assignees) + (SELECT COUNT(*) FROM task_checklist) + "
                      "(SELECT COUNT(*) FROM comments)"),
            0);
  // The wikilinks row stays after its task is deleted.
  EXPECT_EQ(query_int(db, "SELECT COUNT(*) FROM wikilinks"), 1);
  EXPECT_EQ(query_int(db, "SELECT COUNT(*) FROM tags"), 1);
  EXPECT_EQ(query_int(db, "SELECT COUNT(*) FROM tasks_fts WHERE tasks_fts MATCH 'cafe'"), 0);
}

TEST(Schema, CurrentVersionOfEmptyVersionTableIsZero) {
  auto db = open_raw(":memory:");
  // Nothing has been applied to this connection, and current_version answers 0 rather than an
  // error.
  auto version = schema::current_version(db);
  ASSERT_TRUE(version.has_value());
  EXPECT_EQ(*version, 0u);
}

TEST(Schema, FailingMigrationLeavesEarlierOnesCommitted) {
  auto db = open_raw(":memory:");
  // An object of migration 2 exists without its version row.
  ASSERT_TRUE(db.exec("CREATE TABLE audit_log (x)").has_value());
  // Migration 2's CREATE of audit_log fails on the pre-made table. Migration 1 stays committed,
  // and the failed one is rolled back with no transaction left open.
  auto version = schema::apply_migrations(db);
  ASSERT_FALSE(version.has_value());
  EXPECT_EQ(version.error().message(), "index error: table audit_log already exists");
  EXPECT_FALSE(db.in_transaction());
  EXPECT_EQ(*schema::current_version(db), 1u);
  // idempotency_keys belongs to a later migration, so its absence shows nothing after the failure
  // ran.
  EXPECT_EQ(query_int(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'idempotency_keys'"), 0);
}

TEST(Schema, FileThatIsNoDatabaseFailsBeforeAnyMigration) {
  TempDir dir;
  const auto path = dir.path() / "index.db";
  // SQLite reads the file header only on first use, so the open succeeds and the 4096 bytes of 'x'
  // are rejected only when apply_migrations touches the file.
  testing::write_file(path, std::string(4096, 'x'));
  auto db = open_raw(path.string());
  auto version = schema::apply_migrations(db);
  ASSERT_FALSE(version.has_value());
  EXPECT_EQ(version.error().message(), "index error: file is not a database");
}

// Read-only opening goes through a "file:" address; a folder name holding a
// character that ends or escapes one still names the database itself.
TEST(Schema, ReadOnlyOpenFindsTheDatabaseWhateverItsFolderIsCalledAndWritesNothing) {
  // '?' and '#' would end a URI's path, and '%' starts an escape. '%3F' checks that a literal
  // percent sign is escaped rather than read as an encoded '?'.
  for (const std::string folder : {"plain", "what?now", "#tag", "100%", "%3F"}) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / folder);
    const std::string path = (dir.path() / folder / "index.db").string();
    // open_migrated creates and migrates the file, so the read-only open below finds a complete
    // index.
    ASSERT_TRUE(schema::open_migrated(path).has_value()) << folder;

    auto db = schema::open_read_only(path);
    ASSERT_TRUE(db.has_value()) << folder << ": " << db.error().message();
    EXPECT_EQ(query_int(*db, "SELECT MAX(version) FROM schema_version"), 14) << folder;
    // A write through the read-only connection is refused with SQLite's message.
    auto write = db->exec("DELETE FROM schema_version");
    ASSERT_FALSE(write.has_value()) << folder;
    EXPECT_EQ(write.error().message(), "index error: attempt to write a readonly database") << folder;
  }
}

// Where an index cannot be written, an older one is read as it is as long
// as all it lacks is what only writers use: the record of the folder it was
// built for. Lacking anything a reader needs, it is refused naming the
// database.
TEST(Schema, ReadOnlyOpenReadsAnIndexThatLacksOnlyTheFolderRecord) {
  const struct {
    std::uint32_t last;  // the newest migration an older build applied
    bool readable;
  } cases[] = {{14, true}, {13, true}, {12, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.last);
    TempDir dir;
    const std::string path = (dir.path() / "index.db").string();
    {
      auto db = open_raw(path);
      apply_up_to(db, c.last);
    }
    auto db = schema::open_read_only(path);
    ASSERT_EQ(db.has_value(), c.readable);
    if (!c.readable) {
      // The refusal reads as a filesystem error naming the database path, with OS error 30.
      EXPECT_EQ(db.error().message(),
                "filesystem error at " + path + ": Read-only file system (os error 30)");
      continue;
    }
    EXPECT_EQ(query_int(*db, "SELECT MAX(version) FROM schema_version"), c.last);
    // With no folder record stored, built_for::read answers an empty optional rather than an
    // error.
    auto recorded = built_for::read(*db);
    ASSERT_TRUE(recorded.has_value()) << recorded.error().message();
    EXPECT_EQ(*recorded, std::nullopt);
  }
}

}  // namespace
}  // namespace vostrel::index
