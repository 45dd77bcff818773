/*
 * Exercises the Indexer over a project fixture whose count, rows and text helpers query the index
 * directly: reading file times, opening and lock poisoning, re-indexing one file of each kind, the
 * rows written for tags, assignees, wikilinks, duplicate ids and checklists, removal of a path,
 * and the batched upsert_paths. Many checks pin the clock with timestamp::ScopedClock so stored
 * times compare exactly. The batched tests compare upsert_paths with one-file-at-a-time upserts
 * and follow how it handles files that vanish, fail to parse, exceed the read bound, or make the
 * index itself fail.
 */
#include "index/indexer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "fs/env.h"
#include "index/files_meta.h"
#include "support/faulty_file_system.h"
#include "support/warning_capture.h"
#include "test_support.h"
#include "timestamp/timestamp.h"

namespace vostrel::index {
namespace {

namespace fs = std::filesystem;
using indexer::Indexer;
using test::WarningCapture;
using testing::query_rows;
using testing::set_mtime;
using testing::task_text;
using testing::TempDir;
using testing::write_file;

// Time since the epoch from seconds plus nanoseconds, for ScopedClock; at(1'700'000'001,
// 500'000'000) is stored as 2023-11-14T22:13:21.500+00:00.
timestamp::Timestamp at(std::int64_t seconds, std::int64_t nanos = 0) {
  return timestamp::Timestamp(std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanos));
}

class IndexerTest : public testing::IndexFixture {
 protected:
  // The fixture's indexer, taken as const because the upsert and remove methods are const members.
  const Indexer& indexer() { return *indexer_; }

  fs::path task_path(const std::string& name) { return dir_.path() / "tasks" / name; }

  // Re-indexes one task file and returns whether the index changed; an error fails the test and
  // yields false through value_or, so a caller's EXPECT_TRUE fails as well.
  bool index_task(const fs::path& path) {
    auto result = indexer_->upsert_task_path(project_, path);
    EXPECT_TRUE(result.has_value()) << result.error().message();
    return result.value_or(false);
  }
};

// ---- file times ----------------------------------------------------------------

TEST(FileMtime, ReadsNanosecondsAndTellsAMissingFileAndTimesBefore1970Apart) {
  TempDir dir;
  const fs::path path = dir.path() / "a.md";
  write_file(path, "x");
  // One mtime to set on the file and the two nanosecond values expected back from the two readers.
  struct Case {
    std::int64_t seconds;
    std::int64_t read;    // file_mtime_ns
    std::int64_t or_now;  // file_mtime_ns_or_now, -1 for the current time
  };
  // 1e9 s reads as 1e18 ns from both; the epoch reads as 0 from both; one second before 1970 reads
  // as -1e9 ns, while the or_now reader gives the current time instead, marked by -1.
  for (const Case& c : {Case{1'000'000'000, 1'000'000'000'000'000'000, 1'000'000'000'000'000'000},
                        Case{0, 0, 0}, Case{-1, -1'000'000'000, -1}}) {
    set_mtime(path, c.seconds);
    EXPECT_EQ(indexer::file_mtime_ns(path), c.read) << c.seconds;
    // Taken before the call, so a current time returned by file_mtime_ns_or_now must be at least
    // this.
    const std::int64_t before = timestamp::now().time_since_epoch().count();
    const std::int64_t or_now = indexer::file_mtime_ns_or_now(path);
    if (c.or_now >= 0) {
      EXPECT_EQ(or_now, c.or_now) << c.seconds;
    } else {
      EXPECT_GE(or_now, before) << c.seconds;
    }
  }
  // A missing file gives no time at all, while the or_now reader falls back to the current time.
  EXPECT_EQ(indexer::file_mtime_ns(dir.path() / "gone.md"), std::nullopt);
  EXPECT_GT(indexer::file_mtime_ns_or_now(dir.path() / "gone.md"), 0);
}

// ---- opening -------------------------------------------------------------------

TEST_F(IndexerTest, OpeningCreatesTheMigratedDatabaseAndReopeningKeepsIt) {
  EXPECT_TRUE(fs::exists(dir_.path() / ".vostrel" / "index.db"));
  EXPECT_EQ(indexer().db_path(), dir_.path() / ".vostrel" / "index.db");
  // Fourteen migrations are recorded in schema_version once the database is opened.
  EXPECT_EQ(count("SELECT COUNT(*) FROM schema_version"), 14);
  const std::string versions = rows("SELECT version, applied_at FROM schema_version");
  // Reopening must apply nothing again, so every version keeps its first applied_at.
  auto again = Indexer::open(dir_.path());
  ASSERT_TRUE(again.has_value());
  auto conn = again->lock();
  EXPECT_EQ(query_rows(conn->db(), "SELECT version, applied_at FROM schema_version"), versions);
}

TEST(IndexerOpen, ParentThatIsAFileGivesTheFsErrorNamingIt) {
  TempDir dir;
  write_file(dir.path() / "blocker", "x");
  // The parent of the database lies under a regular file, so its folder cannot be made; the FS
  // error names that folder, not the database file.
  auto opened = Indexer::open_at(dir.path() / "blocker" / "sub" / "index.db");
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().code(), "FS");
  EXPECT_EQ(opened.error().path(), (dir.path() / "blocker" / "sub").string());
}

TEST(IndexerOpen, PathWithNulByteIsAnIndexError) {
  // The explicit length keeps the NUL inside the path; SQLite reads the name only up to it, so the
  // INDEX error's message shows "open bad".
  auto opened = Indexer::open_at(fs::path(std::string("bad\0name.db", 12)));
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().code(), "INDEX");
  EXPECT_TRUE(opened.error().message().starts_with("index error: open bad"));
}

TEST(IndexerOpen, ExceptionUnderTheLockPoisonsEveryCopy) {
  auto opened = Indexer::open_at(":memory:");
  ASSERT_TRUE(opened.has_value());
  // The copy shares the original's lock, as the poisoning seen through it below shows.
  Indexer copy = *opened;
  try {
    auto conn = opened->lock();
    ASSERT_TRUE(conn.has_value());
    // Throwing while the connection guard is held poisons the lock for every copy: lock() then
    // returns an internal error and methods that take the lock, such as remove_path, fail with
    // INTERNAL.
    throw std::runtime_error("boom");
  } catch (const std::runtime_error&) {
  }
  auto again = copy.lock();
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().message(),
            "internal error: index mutex poisoned: poisoned lock: another task failed inside");
  auto rebuilt = copy.remove_path("/x");
  ASSERT_FALSE(rebuilt.has_value());
  EXPECT_EQ(rebuilt.error().code(), "INTERNAL");
}

// ---- per-file re-index ---------------------------------------------------------

TEST_F(IndexerTest, UnchangedFileIsSkippedAndOnlyItsTimeMoves) {
  const fs::path path = task_path("T-001.md");
  const std::string content = task_text("T-001", "First");
  write_file(path, content);
  {
    // 1'700'000'000 s is 2023-11-14T22:13:20+00:00, which last_indexed_at must show exactly.
    timestamp::ScopedClock clock([] { return at(1'700'000'000); });
    EXPECT_TRUE(index_task(path));
  }
  // The new row records the kind, a successful parse with no error, the byte count of the whole
  // file and the content hash of those same bytes.
  EXPECT_EQ(rows("SELECT kind, parsed_ok, parse_error, size_bytes, content_hash, last_indexed_at "
                 "FROM files_meta"),
            "task|1|<null>|" + std::to_string(content.size()) + "|" + indexer::content_hash(content) +
                "|2023-11-14T22:13:20+00:00");
  // Kept to show that an unchanged re-index leaves mtime_ns alone.
  const std::string mtime = text("SELECT mtime_ns FROM files_meta");

  // Touched, bytes unchanged: the hash decides; the stored mtime stays.
  set_mtime(path, 1'600'000'000);
  {
    timestamp::ScopedClock clock([] { return at(1'700'000'001, 500'000'000); });
    // Same bytes under a new mtime: the upsert reports no change, yet last_indexed_at moves to the
    // new clock time with its milliseconds.
    EXPECT_FALSE(index_task(path));
  }
  EXPECT_EQ(text("SELECT last_indexed_at FROM files_meta"), "2023-11-14T22:13:21.500+00:00");
  EXPECT_EQ(text("SELECT mtime_ns FROM files_meta"), mtime);
  // Skipping must not drop or duplicate the task row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM tasks"), 1);
}

// A task with rows in every related table is replaced by front matter that cannot parse; the
// upsert counts as a change because those rows go, as the six-table sum of zero shows.
TEST_F(IndexerTest, BrokenFileRemovesItsRowsAndIsReparsedEveryTime) {
  const fs::path path = task_path("T-001.md");
  write_file(path, task_text("T-001", "First",
                             "tags: [a]\nassignees: [ann]\ndepends_on: [T-002]\n"
                             "checklist:\n- id: 0190a000-0000-7000-8000-000000000001\n  text: step\n",
                             "See [[T-003]]\n"));
  ASSERT_TRUE(index_task(path));
  write_file(path, "---\nid: T-001\ntitle: [broken\n---\n");
  EXPECT_TRUE(index_task(path));
  EXPECT_EQ(count("SELECT (SELECT COUNT(*) FROM tasks) + (SELECT COUNT(*) FROM task_tags) + "
                  "(SELECT COUNT(*) FROM task_assignees) + (SELECT COUNT(*) FROM dependencies) + "
                  "(SELECT COUNT(*) FROM task_checklist) + (SELECT COUNT(*) FROM wikilinks)"),
            0);
  EXPECT_EQ(count("SELECT parsed_ok FROM files_meta"), 0);
  const std::string error = text("SELECT parse_error FROM files_meta");
  EXPECT_FALSE(error.empty());
  // The stored parse error must not carry the file's absolute path.
  EXPECT_EQ(error.find(path.string()), std::string::npos) << error;
  // Parsed again, since what a file fails on may lie in another file, but
  // while it fails the same way it counts as unchanged.
  EXPECT_FALSE(index_task(path));
  EXPECT_EQ(count("SELECT parsed_ok FROM files_meta"), 0);
  // New bytes that still fail are a change again, so the upsert reports true.
  write_file(path, "---\nid: T-001\ntitle: [still broken\n---\n");
  EXPECT_TRUE(index_task(path));
}

// Reading a file that is not there is an FS error that writes no files_meta row and leaves no
// transaction open on the connection.
TEST_F(IndexerTest, MissingFileIsAnFsErrorAndChangesNothing) {
  auto result = indexer().upsert_task_path(project_, task_path("T-404.md"));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().code(), "FS");
  EXPECT_EQ(count("SELECT COUNT(*) FROM files_meta"), 0);
  auto conn = indexer().lock();
  ASSERT_TRUE(conn.has_value());
  EXPECT_FALSE(conn->db().in_transaction());
}

TEST_F(IndexerTest, EveryKindRecordsTheWholeFileSize) {
  // Each case pairs a folder and file text with the upsert member for that kind and the table that
  // should get one row.
  struct Case {
    std::string folder;
    std::string text;
    Result<bool> (Indexer::*method)(const project::Project&, const fs::path&) const;
    std::string table;
  };
  const Case cases[] = {
      {"docs", "---\ntitle: Notes\n---\n# Heading\n", &Indexer::upsert_doc_path, "docs"},
      {"sprints", "---\nid: SP-001\nname: S1\nstart_date: 2024-01-01\nend_date: 2024-01-14\n---\nbody\n",
       &Indexer::upsert_sprint_path, "sprints"},
      {"milestones", "---\nid: MS-001\nname: M1\ndate: 2024-02-01\n---\n", &Indexer::upsert_milestone_path,
       "milestones"},
      {"epics", "---\nid: EPIC-001\nname: E1\ncode: E\n---\nlong body\n", &Indexer::upsert_epic_path,
       "epics"},
  };
  for (const Case& c : cases) {
    const fs::path path = dir_.path() / c.folder / "x.md";
    write_file(path, c.text);
    // Calls the case's upsert through its pointer to member, so one loop covers docs, sprints,
    // milestones and epics.
    auto result = (indexer().*c.method)(project_, path);
    ASSERT_TRUE(result.has_value()) << c.folder << ": " << result.error().message();
    EXPECT_TRUE(*result);
    // size_bytes is the length of the whole text, front matter included, not just the body.
    EXPECT_EQ(text("SELECT size_bytes FROM files_meta WHERE path = '" + path.string() + "'"),
              std::to_string(c.text.size()))
        << c.folder;
    EXPECT_EQ(count("SELECT COUNT(*) FROM " + c.table + " WHERE path = '" + path.string() + "'"), 1)
        << c.folder;
  }
}

// ---- row writers -----------------------------------------------------------------

TEST_F(IndexerTest, TagsAreCaseFoldedAndAssigneeRepeatsSkipped) {
  const fs::path path = task_path("T-001.md");
  // Tags are folded to lower case, so UI and ui become one tag and Backend becomes backend;
  // assignees compare exactly, so only the second ann is dropped and Ann stays.
  write_file(path, task_text("T-001", "First", "tags: [UI, ui, Backend]\nassignees: [ann, ann, Ann]\n"));
  ASSERT_TRUE(index_task(path));
  EXPECT_EQ(rows("SELECT name FROM tags ORDER BY name"), "backend\nui");
  EXPECT_EQ(rows("SELECT tag FROM task_tags ORDER BY tag"), "backend\nui");
  // Ann sorts before ann because upper-case letters order first under SQLite's default byte-wise
  // comparison.
  EXPECT_EQ(rows("SELECT assignee FROM task_assignees ORDER BY assignee"), "Ann\nann");
}

TEST_F(IndexerTest, WikilinksAreFilteredAndFollowAnIdChange) {
  const fs::path path = task_path("T-001.md");
  const std::string long_target(65, 'x');
  write_file(path, task_text("T-001", "First",
                             "tags: [a]\nchecklist:\n- id: 0190a000-0000-7000-8000-000000000001\n  text: s\n",
                             "[[T-002]] [[T-002]] [[T-001]] [[bad id]] [[" + long_target + "]]\n"));
  ASSERT_TRUE(index_task(path));
  EXPECT_EQ(rows("SELECT src_id, target_id FROM wikilinks"), "T-001|T-002");

  // The same file now holds T-009: the row keyed by T-001 and its tags, checklist and links are
  // replaced by T-009's, at the same path.
  write_file(path, task_text("T-009", "First", "tags: [a]\n", "[[T-004]]\n"));
  ASSERT_TRUE(index_task(path));
  EXPECT_EQ(rows("SELECT id, path FROM tasks"), "T-009|" + path.string());
  EXPECT_EQ(rows("SELECT src_id, target_id FROM wikilinks"), "T-009|T-004");
  EXPECT_EQ(count("SELECT (SELECT COUNT(*) FROM task_tags WHERE task_id = 'T-001') + "
                  "(SELECT COUNT(*) FROM task_checklist WHERE task_id = 'T-001')"),
            0);
}

TEST_F(IndexerTest, SameIdInTwoFilesKeepsTheFirstByPathAndRecordsTheOther) {
  write_file(task_path("a.md"), task_text("T-001", "A"));
  write_file(task_path("b.md"), task_text("T-001", "B"));
  // b.md is indexed first, yet a.md wins the id once indexed because the first file by path keeps
  // it.
  ASSERT_TRUE(index_task(task_path("b.md")));
  ASSERT_TRUE(index_task(task_path("a.md")));
  EXPECT_EQ(rows("SELECT title FROM tasks"), "A");
  // The losing file is recorded unparsed with the id it lost and an error naming the holder
  // relative to the project.
  EXPECT_EQ(rows("SELECT parsed_ok, duplicate_id, parse_error FROM files_meta WHERE path LIKE '%b.md'"),
            "0|T-001|task id T-001 is also held by tasks/a.md, which is listed");
  // While b.md fails the same way it counts as unchanged, and A stays in tasks.
  EXPECT_FALSE(index_task(task_path("b.md")));
  EXPECT_EQ(rows("SELECT title FROM tasks"), "A");
}

TEST_F(IndexerTest, TaskColumnsTakeTheirForms) {
  const fs::path path = task_path("T-001.md");
  // Known keys fill their columns; the unknown keys zeta and alpha go to extra_json; checklist
  // items carry ids in mixed case and an optional done and completed_at.
  write_file(path, task_text("T-001", "First",
                             "description: d\nstatus: review\npriority: high\nstory_points: 5\n"
                             "parent_id: T-000\ndue: 2024-03-01\nstart_date: 2024-02-01\n"
                             "estimated_completion: 2024-02-20\ncompleted_at: 2024-03-09T14:05:00.75Z\n"
                             "order: a0\nsprint: SP-1\nepic: EPIC-1\nzeta: 1\nalpha: [x]\n"
                             "checklist:\n"
                             "- {id: 0190a000-0000-7000-8000-000000000001, text: one, done: true, "
                             "completed_at: 2024-03-01T10:00:00Z}\n"
                             "- {id: 0190A000-0000-7000-8000-000000000002, text: two}\n"
                             "- {id: 0190a000-0000-7000-8000-000000000003, text: three, done: false}\n",
                             "body\n"));
  {
    // created_at and updated_at both take this clock time with its .123 seconds when the front
    // matter gives no created_at.
    timestamp::ScopedClock clock([] { return at(1'700'000'000, 123'000'000); });
    ASSERT_TRUE(index_task(path));
  }
  // extra_json orders its keys (alpha before zeta), and completed_at 14:05:00.75Z is stored as
  // 14:05:00Z, without the fraction.
  EXPECT_EQ(rows("SELECT id, project, title, body, status, priority, due, assigned_to, created_at, "
                 "updated_at, order_key, extra_json, description, parent_id, story_points, start_date, "
                 "estimated_completion, completed_at, sprint, epic FROM tasks"),
            "T-001|Demo|First|body\n|review|high|2024-03-01|<null>|2023-11-14T22:13:20.123+00:00|"
            "2023-11-14T22:13:20.123+00:00|a0|{\"alpha\":[\"x\"],\"zeta\":1}|d|T-000|5|2024-02-01|"
            "2024-02-20|2024-03-09T14:05:00Z|SP-1|EPIC-1");
  // Item ids are stored in lower case (0190A000 becomes 0190a000), a missing done is 0, a missing
  // completed_at is null, and position follows list order from 0.
  EXPECT_EQ(rows("SELECT item_id, text, done, completed_at, position FROM task_checklist ORDER BY position"),
            "0190a000-0000-7000-8000-000000000001|one|1|2024-03-01T10:00:00Z|0\n"
            "0190a000-0000-7000-8000-000000000002|two|0|<null>|1\n"
            "0190a000-0000-7000-8000-000000000003|three|0|<null>|2");

  // A project in the front matter overrides the fixture's, and created_at with an offset is stored
  // in UTC: 2024-01-01T00:00:00+02:00 becomes 2023-12-31T22:00:00+00:00.
  write_file(path, task_text("T-001", "Renamed", "project: Other\ncreated_at: 2024-01-01T00:00:00+02:00\n"));
  ASSERT_TRUE(index_task(path));
  // With no unknown keys left, extra_json returns to null rather than keeping the earlier object.
  EXPECT_EQ(rows("SELECT project, extra_json, created_at FROM tasks"),
            "Other|<null>|2023-12-31T22:00:00+00:00");
}

TEST_F(IndexerTest, TitleChangeMovesTheFullTextEntry) {
  const fs::path path = task_path("T-001.md");
  write_file(path, task_text("T-001", "Apples"));
  ASSERT_TRUE(index_task(path));
  write_file(path, task_text("T-001", "Oranges"));
  ASSERT_TRUE(index_task(path));
  // After the retitle the old word finds nothing in tasks_fts and the new word finds the one task.
  EXPECT_EQ(count("SELECT COUNT(*) FROM tasks_fts WHERE tasks_fts MATCH 'apples'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM tasks_fts WHERE tasks_fts MATCH 'oranges'"), 1);
}

// A copied task file with its id changed keeps the checklist item ids of the
// original: it is recorded as failed, naming the item and the other file,
// and the original keeps its rows.
TEST_F(IndexerTest, AChecklistItemIdOfAnotherTaskFailsThatFileAlone) {
  const std::string item = "checklist:\n- {id: 0190a000-0000-7000-8000-000000000001, text: s}\n";
  write_file(task_path("T-001.md"), task_text("T-001", "A", item));
  write_file(task_path("T-002.md"), task_text("T-002", "B", "tags: [b]\n"));
  ASSERT_TRUE(index_task(task_path("T-001.md")));
  ASSERT_TRUE(index_task(task_path("T-002.md")));
  write_file(task_path("T-002.md"), task_text("T-002", "B2", "tags: [b2]\n" + item));
  // The upsert still counts as a change because T-002's earlier tag row is removed, though its new
  // rows are not written.
  EXPECT_TRUE(index_task(task_path("T-002.md")));
  EXPECT_EQ(rows("SELECT title FROM tasks ORDER BY id"), "A");
  // T-001 keeps the contested item.
  EXPECT_EQ(rows("SELECT task_id FROM task_checklist"), "T-001");
  EXPECT_EQ(rows("SELECT task_id, tag FROM task_tags"), "");
  EXPECT_EQ(rows("SELECT parsed_ok, parse_error FROM files_meta WHERE path LIKE '%T-002.md'"),
            "0|checklist item id 0190a000-0000-7000-8000-000000000001 is also held by tasks/T-001.md");
  // Once the other file lets the item go, the file is indexed again.
  write_file(task_path("T-001.md"), task_text("T-001", "A"));
  ASSERT_TRUE(index_task(task_path("T-001.md")));
  EXPECT_TRUE(index_task(task_path("T-002.md")));
  EXPECT_EQ(rows("SELECT task_id FROM task_checklist"), "T-002");
}

TEST_F(IndexerTest, DocumentRows) {
  const fs::path plain = dir_.path() / "docs" / "plain.md";
  const fs::path with_meta = dir_.path() / "docs" / "nested" / "meta.md";
  // A document without front matter takes its title from its first heading, keeps the whole text
  // as body, the fixture's project and a null created_at.
  write_file(plain, "# Release notes\ntext\n");
  // Front matter supplies project, title and created_at, and the body is only what follows it; the
  // Z time is stored as +00:00.
  write_file(with_meta,
             "---\nid: D-1\ntitle: Plan\nproject: Elsewhere\ncreated_at: 2024-01-02T03:04:05Z\n---\nbody\n");
  {
    timestamp::ScopedClock clock([] { return at(1'700'000'000); });
    ASSERT_TRUE(indexer().upsert_doc_path(project_, plain).value_or(false));
    ASSERT_TRUE(indexer().upsert_doc_path(project_, with_meta).value_or(false));
  }
  // ORDER BY path puts nested/meta.md before plain.md.
  EXPECT_EQ(rows("SELECT project, title, body, created_at, updated_at FROM docs ORDER BY path"),
            "Elsewhere|Plan|body\n|2024-01-02T03:04:05+00:00|2023-11-14T22:13:20+00:00\n"
            "Demo|Release notes|# Release notes\ntext\n|<null>|2023-11-14T22:13:20+00:00");
}

TEST_F(IndexerTest, MilestoneWithoutProjectStoresNull) {
  const fs::path path = dir_.path() / "milestones" / "MS-001.md";
  // No project in the front matter leaves the milestone's project null instead of taking the
  // fixture's project name.
  write_file(path, "---\nid: MS-001\nname: M\ndate: 2024-05-01\nparent_id: EPIC-1\nstatus: open\n---\n");
  ASSERT_TRUE(indexer().upsert_milestone_path(project_, path).value_or(false));
  EXPECT_EQ(rows("SELECT id, name, date, parent_id, project, status FROM milestones"),
            "MS-001|M|2024-05-01|EPIC-1|<null>|open");
}

// ---- removal ---------------------------------------------------------------------

TEST_F(IndexerTest, RemovePathDropsOutgoingLinksOnly) {
  write_file(task_path("T-001.md"), task_text("T-001", "A", "tags: [x]\n", "[[T-002]]\n"));
  write_file(task_path("T-002.md"), task_text("T-002", "B", "depends_on: [T-001]\n", "[[T-001]]\n"));
  ASSERT_TRUE(index_task(task_path("T-001.md")));
  ASSERT_TRUE(index_task(task_path("T-002.md")));
  // Removing T-001 deletes its own rows and links from it, while T-002's link to T-001 and
  // dependency on it remain, as does the tag name x in tags.
  ASSERT_TRUE(indexer().remove_path(task_path("T-001.md")).has_value());
  EXPECT_EQ(rows("SELECT id FROM tasks"), "T-002");
  EXPECT_EQ(rows("SELECT src_id, target_id FROM wikilinks"), "T-002|T-001");
  EXPECT_EQ(rows("SELECT name FROM tags"), "x");
  EXPECT_EQ(rows("SELECT task_id, depends_on FROM dependencies"), "T-002|T-001");
  EXPECT_EQ(count("SELECT COUNT(*) FROM files_meta"), 1);

  const std::string before = rows("SELECT * FROM files_meta");
  // Removing a path never indexed succeeds and leaves files_meta as it was.
  ASSERT_TRUE(indexer().remove_path(dir_.path() / "unknown.md").has_value());
  EXPECT_EQ(rows("SELECT * FROM files_meta"), before);
}

// ---- batched re-index ----------------------------------------------------------

// Task files T-0001 ... T-<n>, numbered from 1, and their listing for upsert_paths.
std::vector<indexer::KindedPath> write_tasks(const fs::path& folder, int n) {
  // Ids are zero-padded to four digits, so i = 7 gives T-0007.md, listed in the order written.
  std::vector<indexer::KindedPath> files;
  for (int i = 1; i <= n; ++i) {
    const std::string id = fmt::format("T-{:04}", i);
    write_file(folder / (id + ".md"), task_text(id, "Task " + std::to_string(i)));
    files.push_back({indexer::FileKind::Task, (folder / (id + ".md")).native()});
  }
  return files;
}

TEST_F(IndexerTest, UpsertPathsGivesWhatOneFileAtATimeGives) {
  // More files than one transaction takes; some indexed before, some changed
  // since, one broken, plus a document and a sprint.
  auto files = write_tasks(dir_.path() / "tasks", 600);
  // The same files go one at a time into a second index.
  TempDir other;
  auto single = Indexer::open(other.path());
  ASSERT_TRUE(single.has_value());
  // Every third file is indexed beforehand in both indexes, so both start from the same rows.
  for (int i = 0; i < 600; i += 3) {
    ASSERT_TRUE(index_task(files[i].path));
    ASSERT_TRUE(single->upsert_task_path(project_, files[i].path).has_value());
  }
  // Every ninth index is also a multiple of three, so each rewritten file was indexed before and
  // now differs.
  for (int i = 0; i < 600; i += 9)
    write_file(files[i].path, task_text(fmt::format("T-{:04}", i + 1), "Changed"));
  // files[520] is T-0521, which was not indexed before since 520 is not a multiple of three.
  write_file(files[520].path, "---\nid: T-0521\ntitle: [broken\n---\n");
  const fs::path doc = dir_.path() / "docs" / "a.md";
  const fs::path sprint = dir_.path() / "sprints" / "SP-001.md";
  write_file(doc, "# A\n");
  write_file(sprint, "---\nid: SP-001\nname: One\nstart_date: 2025-01-01\nend_date: 2025-01-14\n---\n");
  files.push_back({indexer::FileKind::Doc, doc.native()});
  files.push_back({indexer::FileKind::Sprint, sprint.native()});

  // Counts the files the one-at-a-time path reports as changed, which the batch must match.
  std::uint64_t expected = 0;
  {
    timestamp::ScopedClock clock([] { return at(1'700'000'000); });
    for (const auto& file : files) {
      auto changed = file.kind == indexer::FileKind::Task  ? single->upsert_task_path(project_, file.path)
                     : file.kind == indexer::FileKind::Doc ? single->upsert_doc_path(project_, file.path)
                                                           : single->upsert_sprint_path(project_, file.path);
      ASSERT_TRUE(changed.has_value()) << changed.error().message();
      expected += *changed ? 1 : 0;
    }
  }
  std::uint64_t reindexed = 0;
  {
    // The same fixed time as the single pass, so last_indexed_at compares equal across both
    // indexes.
    timestamp::ScopedClock clock([] { return at(1'700'000'000); });
    auto batched = indexer().upsert_paths(project_, files);
    ASSERT_TRUE(batched.has_value()) << batched.error().message();
    reindexed = *batched;
  }
  EXPECT_EQ(reindexed, expected);
  auto conn = single->lock();
  for (const char* sql :
       {"SELECT id, path, title, content_hash FROM tasks ORDER BY id",
        "SELECT path, kind, size_bytes, content_hash, parsed_ok, parse_error, last_indexed_at "
        "FROM files_meta ORDER BY path",
        "SELECT path, title FROM docs", "SELECT id, path, name FROM sprints"}) {
    // Each query must return the same rows from the batched index and the one-at-a-time index.
    EXPECT_EQ(rows(sql), query_rows(conn->db(), sql)) << sql;
  }
}

// A listed file that is there but cannot be read, here one over the read
// bound, has its rows removed and is recorded as failed (counted once, not
// again while it fails the same way), and the files after it are re-indexed.
TEST_F(IndexerTest, UpsertPathsRecordsAnOversizedFileAsFailedAndGoesOn) {
  auto files = write_tasks(dir_.path() / "tasks", 3);
  ASSERT_TRUE(indexer().upsert_paths(project_, files).has_value());
  // One byte over 64 MiB, made sparse, so the file exceeds the read bound without writing its
  // bytes.
  fs::resize_file(files[1].path, (std::uintmax_t{64} << 20) + 1);  // sparse
  write_file(files[2].path, task_text("T-0003", "Changed"));
  // The first pass counts the oversized file's failure and the changed T-0003; the second counts
  // neither.
  for (std::uint64_t pass : {2, 0}) {
    SCOPED_TRACE(pass);
    auto reindexed = indexer().upsert_paths(project_, files);
    ASSERT_TRUE(reindexed.has_value()) << reindexed.error().message();
    EXPECT_EQ(*reindexed, pass);
    EXPECT_EQ(rows("SELECT id, title FROM tasks ORDER BY id"), "T-0001|Task 1\nT-0003|Changed");
    // The failed file keeps a files_meta row with size 0, an empty hash and the filesystem error
    // naming the bound.
    EXPECT_EQ(rows("SELECT kind, size_bytes, content_hash, parsed_ok, parse_error FROM files_meta WHERE "
                   "parsed_ok = 0"),
              "task|0||0|filesystem error at " + files[1].path + ": file too large (over 67108864 bytes)");
    // All three files keep files_meta rows, the failed one included.
    EXPECT_EQ(count("SELECT COUNT(*) FROM files_meta"), 3);
  }
}

// One pass meets a file gone since the listing (no rows, as if it had not
// been listed), a file that no longer parses and one whose checklist item
// another task holds (each recorded as failed, with a warning), and goes on
// to the changed file after them. A second pass over the same files counts
// nothing, and warns again about the files that still fail.
TEST_F(IndexerTest, UpsertPathsGoesOnPastFilesGoneOrFailingAndCountsAFailureOnce) {
  auto files = write_tasks(dir_.path() / "tasks", 5);
  const std::string item = "checklist:\n- {id: 0190a000-0000-7000-8000-000000000001, text: s}\n";
  // T-0001 holds the checklist item that T-0004 will copy.
  write_file(files[0].path, task_text("T-0001", "Task 1", item));
  ASSERT_TRUE(indexer().upsert_paths(project_, files).has_value());
  write_file(files[2].path, "---\nid: T-0003\n---\n");
  write_file(files[3].path, task_text("T-0004", "Copy", item));
  write_file(files[4].path, task_text("T-0005", "Changed"));
  test::FaultyFileSystem faulty;
  // Reads of T-0002 fail with ENOENT, as if the file vanished after listing.
  faulty.fail_reads_of(files[1].path, ENOENT);
  vostrel::fs::env::ScopedFileSystem in_force(faulty);
  // The first pass counts T-0003's parse failure, T-0004's checklist conflict and the changed
  // T-0005; the second pass counts nothing.
  for (std::uint64_t expected : {3, 0}) {
    SCOPED_TRACE(expected);
    WarningCapture capture;
    auto reindexed = indexer().upsert_paths(project_, files);
    ASSERT_TRUE(reindexed.has_value()) << reindexed.error().message();
    EXPECT_EQ(*reindexed, expected);
    EXPECT_EQ(rows("SELECT id, title FROM tasks ORDER BY id"), "T-0001|Task 1\nT-0005|Changed");
    EXPECT_EQ(rows("SELECT substr(path, -9), parse_error FROM files_meta WHERE parsed_ok = 0 ORDER BY path"),
              "T-0003.md|missing required field `title`\n"
              "T-0004.md|checklist item id 0190a000-0000-7000-8000-000000000001 is also held by "
              "tasks/T-0001.md");
    // The vanished file ends with no files_meta row, though the first upsert_paths gave it one.
    EXPECT_EQ(count("SELECT COUNT(*) FROM files_meta WHERE path LIKE '%T-0002.md'"), 0);
    std::vector<std::string> warned;
    // Each warning joined with its first field's value, the file's path.
    for (const auto& w : capture.warnings) warned.push_back(w.message + " " + w.fields[0].second);
    EXPECT_EQ(warned,
              (std::vector<std::string>{"task parse failed; recording in files_meta " + files[2].path,
                                        "task index failed; recording in files_meta " + files[3].path}));
  }
}

// A failure of the index itself, here a statement that fails on the 540th
// file's row, ends the pass: the files before it stay re-indexed, the
// failing file changes nothing.
TEST_F(IndexerTest, UpsertPathsStopsAtAFailureOfTheIndexKeepingTheFilesBefore) {
  auto files = write_tasks(dir_.path() / "tasks", 560);
  write_file(files[0].path, task_text("T-0001", "First",
                                      "checklist:\n- {id: 0190a000-0000-7000-8000-000000000001, text: s}\n"));
  {
    auto conn = indexer().lock();
    // A temporary trigger exists only on this connection and leaves the database file's schema
    // unchanged; it aborts the insert of T-0540's task row with the given message.
    ASSERT_TRUE(conn->db()
                    .exec("CREATE TEMP TRIGGER fail_540 BEFORE INSERT ON main.tasks WHEN NEW.id = 'T-0540' "
                          "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END")
                    .has_value());
  }
  auto result = indexer().upsert_paths(project_, files);
  ASSERT_FALSE(result.has_value());
  // The trigger's message comes back as the index error.
  EXPECT_EQ(result.error().message(), "index error: disk I/O error");
  auto conn = indexer().lock();
  ASSERT_TRUE(conn.has_value());
  // The failure leaves no transaction open.
  EXPECT_FALSE(conn->db().in_transaction());
  // The 539 files before T-0540 stay indexed and nothing of T-0540 or later is written.
  EXPECT_EQ(query_rows(conn->db(), "SELECT COUNT(*), MIN(id), MAX(id) FROM tasks"), "539|T-0001|T-0539");
  EXPECT_EQ(query_rows(conn->db(), "SELECT COUNT(*) FROM files_meta"), "539");
  // T-0001's checklist item, written before the failure, survives it.
  EXPECT_EQ(query_rows(conn->db(), "SELECT COUNT(*) FROM task_checklist"), "1");
}

}  // namespace
}  // namespace vostrel::index
