// "index.rebuild" and "index.reconcile": counts, previews, audit entries, and
// a reconcile after changes behind the program's back ending where a fresh
// rebuild ends.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fs/env.h"
#include "index/events.h"
#include "ops/audit.h"
#include "ops/index/index_rebuild.h"
#include "ops/index/index_reconcile.h"
#include "ops/params_hash.h"
#include "ops/read_fixture.h"
#include "support/faulty_file_system.h"
#include "support/temp_dir.h"
#include "timestamp/timestamp.h"

namespace vostrel::ops::index_ops {
namespace {

namespace stdfs = std::filesystem;
using nlohmann::json;
using preview::PreviewChange;
using preview::PreviewKind;

std::string task_text(const std::string& id, const std::string& title) {
  return "---\nid: " + id + "\ntitle: " + title + "\nstatus: todo\ntags:\n- t\n---\nSee [[" + id + "]].\n";
}
std::string sprint_text(const std::string& id) {
  return "---\nid: " + id + "\nname: Sprint " + id + "\nstart_date: 2025-01-01\nend_date: 2025-01-14\n---\n";
}
std::string milestone_text(const std::string& id) {
  return "---\nid: " + id + "\nname: Milestone " + id + "\ndate: 2025-02-01\n---\n";
}
std::string epic_text(const std::string& id, const std::string& name) {
  return "---\nid: " + id + "\nname: " + name + "\n---\n";
}

class IndexOps : public testing::ProjectFixture {
 protected:
  void SetUp() override {
    ProjectFixture::SetUp();
    // Start from exactly the files below.
    for (const char* folder : {"tasks", "docs", "sprints", "milestones", "epics"}) {
      stdfs::remove_all(root() / folder);
      stdfs::create_directories(root() / folder);
    }
    for (const char* id : {"T-001", "T-002", "T-003"})
      put(std::string("tasks/") + id + ".md", task_text(id, "Task"));
    put("docs/a.md", "# A\n");
    put("docs/b.md", "# B\n");
    for (const char* id : {"SP-001", "SP-002", "SP-003", "SP-004"})
      put(std::string("sprints/") + id + ".md", sprint_text(id));
    put("epics/EPIC-001.md", epic_text("EPIC-001", "First"));
  }

  std::string p(const std::string& rel) const { return (root() / rel).string(); }

  // Every derived row as text, table by table, sorted; files_meta without
  // the time of indexing.
  std::map<std::string, std::vector<std::string>> dump() {
    std::map<std::string, std::vector<std::string>> out;
    auto conn = ctx().indexer.lock();
    EXPECT_TRUE(conn);
    for (const char* sql :
         {"SELECT * FROM tasks", "SELECT * FROM docs", "SELECT * FROM sprints", "SELECT * FROM milestones",
          "SELECT * FROM epics", "SELECT * FROM tags", "SELECT * FROM task_tags",
          "SELECT * FROM dependencies", "SELECT * FROM wikilinks", "SELECT * FROM task_assignees",
          "SELECT * FROM task_checklist",
          "SELECT path, kind, mtime_ns, size_bytes, content_hash, parsed_ok, parse_error FROM files_meta"}) {
      auto stmt = conn->db().prepare(sql);
      EXPECT_TRUE(stmt) << sql;
      auto& rows = out[sql];
      while (*stmt->step()) {
        std::string row;
        for (int c = 0; c < stmt->column_count(); ++c) row += stmt->column_text(c) + "|";
        rows.push_back(row);
      }
      std::sort(rows.begin(), rows.end());
    }
    return out;
  }

  std::vector<audit::AuditEntry> audit_entries() {
    auto conn = ctx().indexer.lock();
    EXPECT_TRUE(conn);
    auto entries = audit::list_audit(conn->db(), {});
    EXPECT_TRUE(entries);
    return entries.value_or(std::vector<audit::AuditEntry>{});
  }

  // The id and title of every task row, by id.
  std::string task_titles() {
    auto conn = ctx().indexer.lock();
    EXPECT_TRUE(conn);
    auto stmt = conn->db().prepare("SELECT id || ' ' || title FROM tasks ORDER BY id");
    EXPECT_TRUE(stmt);
    std::string out;
    while (*stmt->step()) out += stmt->column_text(0) + ", ";
    return out;
  }

  json reconcile(json input = json::object()) {
    auto out = run("index.reconcile", input);
    EXPECT_TRUE(out) << out.error().message();
    return out.value_or(json());
  }

  // Moves the file's modification time by one second without changing it.
  void touch(const std::string& rel) {
    const auto path = root() / rel;
    stdfs::last_write_time(path, stdfs::last_write_time(path) + std::chrono::seconds(1));
  }
};

TEST_F(IndexOps, RebuildCountsTasksAndDocsOnlyAndPreviewCountsRowsAndFiles) {
  auto before = preview("index.rebuild");
  EXPECT_EQ(before.changes, (std::vector<PreviewChange>{{p(".vostrel/index.db"), PreviewKind::Update,
                                                         "0 indexed rows (0 tasks, 0 docs)",
                                                         "full rebuild from 9 disk files"}}));
  auto out = run("index.rebuild", nullptr);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->size(), 2u);
  EXPECT_EQ((*out)["reindexed"], 5);
  EXPECT_TRUE((*out)["duration_ms"].is_number_unsigned());

  put("milestones/MS-001.md", milestone_text("MS-001"));
  auto after = preview("index.rebuild", {{"ignored", true}});
  ASSERT_EQ(after.changes.size(), 1u);
  EXPECT_EQ(after.changes[0].before, "5 indexed rows (3 tasks, 2 docs)");
  EXPECT_EQ(after.changes[0].after, "full rebuild from 10 disk files");
}

TEST_F(IndexOps, BothRecordOneEntryWithoutFilesOrUndoData) {
  for (const char* name : {"index.rebuild", "index.reconcile"}) {
    const json input = {{"anything", 1}};
    ASSERT_TRUE(run(name, input)) << name;
    auto entries = audit_entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front().op_name, name);
    EXPECT_EQ(entries.front().actor, "cli");
    EXPECT_EQ(entries.front().params_hash, audit::params_hash(input));
    EXPECT_TRUE(entries.front().files_changed.empty());
    EXPECT_EQ(entries.front().undo_data, std::nullopt);
  }
  EXPECT_EQ(audit_entries().size(), 2u);
}

TEST_F(IndexOps, ReconcileOfAMatchingIndexChangesNothing) {
  rebuild();
  put("milestones/MS-001.md", milestone_text("MS-001"));
  ASSERT_TRUE(ctx().indexer.upsert_milestone_path(ctx().project, root() / "milestones/MS-001.md"));
  EXPECT_TRUE(preview("index.reconcile").changes.empty());
  const auto rows = dump();
  for (json input : {json::object(), json(nullptr), json::array({1, 2})}) {
    EXPECT_EQ(reconcile(input), json::parse(R"({"pruned":0,"reindexed":0,"scanned":20})")) << input;
  }
  EXPECT_EQ(dump(), rows);
}

TEST_F(IndexOps, ReconcileAfterChangesBehindTheProgramsBackEqualsAFreshRebuild) {
  // Rows take the time of indexing where a file has none.
  timestamp::ScopedClock clock([] { return *timestamp::parse_rfc3339("2025-05-05T05:05:05Z"); });
  rebuild();
  put("tasks/T-001.md", task_text("T-001", "Edited"));
  touch("tasks/T-001.md");
  put("tasks/T-004.md", task_text("T-004", "New"));
  put("docs/c.md", "# C\n");
  put("milestones/MS-001.md", milestone_text("MS-001"));
  stdfs::remove(root() / "tasks/T-002.md");
  stdfs::remove(root() / "sprints/SP-004.md");

  auto changes = preview("index.reconcile").changes;
  ASSERT_EQ(changes.size(), 6u);
  // Deletes come after the listed files, in no defined order among themselves.
  std::sort(changes.begin() + 4, changes.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  EXPECT_EQ(changes, (std::vector<PreviewChange>{
                         {p("tasks/T-001.md"), PreviewKind::Update, "stale", "reindexed"},
                         {p("tasks/T-004.md"), PreviewKind::Create, std::nullopt, "missing"},
                         {p("docs/c.md"), PreviewKind::Create, std::nullopt, "missing"},
                         {p("milestones/MS-001.md"), PreviewKind::Create, std::nullopt, "missing"},
                         {p("sprints/SP-004.md"), PreviewKind::Delete, "orphan", std::nullopt},
                         {p("tasks/T-002.md"), PreviewKind::Delete, "orphan", std::nullopt},
                     }));

  // 10 files listed, then their 10 rows and the 2 orphans.
  EXPECT_EQ(reconcile(), json::parse(R"({"pruned":2,"reindexed":4,"scanned":22})"));
  const auto reconciled = dump();
  EXPECT_TRUE(preview("index.reconcile").changes.empty());
  rebuild();
  EXPECT_EQ(reconciled, dump());
}

TEST_F(IndexOps, ReconcileKeepsTheRowOfAFileUnderAFolderNamedInInvalidUtf8) {
  // The row key replaces the invalid byte, so the listed path and its row
  // differ as bytes and must still be matched.
  stdfs::create_directories(root() / "docs/bad\xff");
  put("docs/bad\xff/c.md", "# C\n");
  rebuild();
  const auto rows = dump();
  EXPECT_EQ(reconcile(), json::parse(R"({"pruned":0,"reindexed":0,"scanned":20})"));
  EXPECT_EQ(dump(), rows);
}

TEST_F(IndexOps, TouchedFileIsStaleInThePreviewButNotReindexed) {
  rebuild();
  touch("docs/a.md");
  const std::vector<PreviewChange> stale = {{p("docs/a.md"), PreviewKind::Update, "stale", "reindexed"}};
  EXPECT_EQ(preview("index.reconcile").changes, stale);
  EXPECT_EQ(reconcile()["reindexed"], 0);
  // Its stored time stays the one of its last parse.
  EXPECT_EQ(preview("index.reconcile").changes, stale);
}

// A file that does not parse is recorded and warned about on every
// reconcile, but counted only when it changed.
TEST_F(IndexOps, UnparsableFileCountsOnceAndIsWarnedAboutOnEveryReconcile) {
  rebuild();
  put("tasks/T-003.md", "---\ntitle: [broken\n---\n");
  std::vector<std::string> warned;
  const auto previous = index::events::set_warning_sink(
      [&](const index::events::Warning& w) { warned.push_back(w.message + " " + w.fields.at(0).second); });
  EXPECT_EQ(reconcile()["reindexed"], 1);
  EXPECT_EQ(reconcile()["reindexed"], 0);
  index::events::set_warning_sink(previous);
  const std::string warning = "task parse failed; recording in files_meta " + p("tasks/T-003.md");
  EXPECT_EQ(warned, (std::vector<std::string>{warning, warning}));
}

// A listed file gone when the reconcile reads it (a checkout beside it)
// gets no rows, as if it had not been listed, and the reconcile goes on.
TEST_F(IndexOps, AFileGoneWhenReadGetsNoRowsAndTheReconcileGoesOn) {
  rebuild();
  put("tasks/T-003.md", task_text("T-003", "Changed"));
  test::FaultyFileSystem files;
  files.fail_reads_of(root() / "tasks/T-002.md", ENOENT);
  vostrel::fs::env::ScopedFileSystem in_force(files);
  EXPECT_EQ(reconcile(), json::parse(R"({"pruned":0,"reindexed":1,"scanned":17})"));
  EXPECT_EQ(task_titles(), "T-001 Task, T-003 Changed, ");
}

// Of two task files holding one id, the one not listed is listed by the
// reconcile that sees the listed one take another id.
TEST_F(IndexOps, AFileNotListedForItsIdIsListedOnceTheOtherTakesAnotherId) {
  put("tasks/T-001 copy.md", task_text("T-001", "Copy"));
  rebuild();
  put("tasks/T-001.md", task_text("T-009", "Renumbered"));
  reconcile();
  EXPECT_EQ(task_titles(), "T-001 Copy, T-002 Task, T-003 Task, T-009 Renumbered, ");
  EXPECT_EQ(count("SELECT COUNT(*) FROM files_meta WHERE parsed_ok = 0"), 0);
}

TEST_F(IndexOps, EpicsAreLeftToTheRebuild) {
  rebuild();
  put("epics/EPIC-001.md", epic_text("EPIC-001", "Renamed"));
  put("epics/EPIC-002.md", epic_text("EPIC-002", "Second"));
  rebuild();
  stdfs::remove(root() / "epics/EPIC-002.md");
  put("epics/EPIC-001.md", epic_text("EPIC-001", "Again"));
  const auto rows = dump();
  EXPECT_TRUE(preview("index.reconcile").changes.empty());
  EXPECT_EQ(reconcile(), json::parse(R"({"pruned":0,"reindexed":0,"scanned":18})"));
  EXPECT_EQ(dump(), rows);
  rebuild();
  EXPECT_EQ(dump()["SELECT * FROM epics"].size(), 1u);
}

TEST_F(IndexOps, MissingFoldersCountNothing) {
  stdfs::remove_all(root() / "sprints");
  stdfs::remove_all(root() / "milestones");
  EXPECT_EQ(preview("index.rebuild").changes[0].after, "full rebuild from 5 disk files");
  EXPECT_EQ(reconcile(), json::parse(R"({"pruned":0,"reindexed":5,"scanned":10})"));
}

// Both maintenance operations remove the temporary files a killed write left
// more than an hour ago in the folders the index walks, in those of
// attachments and comment sidecars and, in the root, those of the project
// record, and nothing else: no younger one (its write may still be running),
// no other name, nothing outside those folders or in a dot-named one,
// nothing through a link.
TEST_F(IndexOps, BothRemoveOnlyStaleTemporaryFilesOfTheWalkedFolders) {
  const std::string tmp = ".vostrel-tmp-4242-0123456789abcdef";
  test::TempDir outside;
  put("docs/sub/old.md", "# Old\n");
  stdfs::create_directories(root() / "docs" / "gone");
  struct Entry {
    std::string rel;
    bool removed;
  };
  const Entry files[] = {
      {"tasks/T-001.md" + tmp, true},
      {"docs/sub/old.md" + tmp, true},
      {"docs/gone/x.md" + tmp, true},
      {"epics/EPIC-001.md" + tmp, true},
      {"sprints/SP-001.md.vostrel-tmp-1-ffffffffffffffff", true},
      {"milestones/MS-001.md" + tmp, true},
      {"docs/notes.txt", false},
      {"docs/a.md.vostrel-tmp-4242-0123456789ABCDEF", false},
      {"docs/a.md.vostrel-tmp-4242-0123456789abcdef.bak", false},
      {"docs/.hidden/b.md" + tmp, false},
      {"project.json" + tmp, true},
      {".vostrel/comments/T-001.jsonl" + tmp, true},
      {"attachments/T-001/a.txt" + tmp, true},
      {"attachments/T-001/0190a2b3-c4d5-7e6f-8a9b-0c1d2e3f4a5b__report.pdf" + tmp, true},
      {"attachments/T-001/a.txt", false},
      {".vostrel/comments/T-001.jsonl", false},
      {".vostrel/write.lock" + tmp, false},
      {".vostrel/trash/0123/guide.md" + tmp, false},
  };
  const auto two_hours_ago = stdfs::file_time_type::clock::now() - std::chrono::hours(2);
  for (const auto& file : files) {
    stdfs::last_write_time(put(file.rel, "left over"), two_hours_ago);
  }
  put("tasks/T-002.md" + tmp, "still being written");
  stdfs::last_write_time(root() / ("tasks/T-002.md" + tmp),
                         stdfs::file_time_type::clock::now() - std::chrono::minutes(50));
  // A link named like a temporary file, and a folder, both old, are no files
  // of a write; neither is what a link leads to.
  test::write_file(outside.path() / ("c.md" + tmp), "outside");
  stdfs::last_write_time(outside.path() / ("c.md" + tmp), two_hours_ago);
  stdfs::create_symlink(outside.path() / ("c.md" + tmp), root() / ("docs/c.md" + tmp));
  const timespec old_link[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 7200, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (root() / ("docs/c.md" + tmp)).c_str(), old_link, AT_SYMLINK_NOFOLLOW), 0);
  stdfs::create_directory_symlink(outside.path(), root() / "docs" / "out");
  stdfs::create_directory_symlink(outside.path(), root() / "attachments" / "T-002");
  stdfs::create_directories(root() / ("docs/d.md" + tmp));
  stdfs::last_write_time(root() / ("docs/d.md" + tmp), two_hours_ago);

  for (const char* name : {"index.reconcile", "index.rebuild"}) {
    preview(name);
    for (const auto& file : files)
      EXPECT_TRUE(stdfs::exists(root() / file.rel)) << name << " preview: " << file.rel;
    auto out = run(name, json::object());
    ASSERT_TRUE(out) << name << ": " << out.error().message();
    for (const auto& file : files) {
      EXPECT_EQ(stdfs::exists(root() / file.rel), !file.removed) << name << ": " << file.rel;
      put(file.rel, "left over");
      stdfs::last_write_time(root() / file.rel, two_hours_ago);
    }
    EXPECT_EQ(test::read_file(root() / ("tasks/T-002.md" + tmp)), "still being written") << name;
    EXPECT_TRUE(stdfs::is_symlink(root() / ("docs/c.md" + tmp))) << name;
    EXPECT_EQ(test::read_file(outside.path() / ("c.md" + tmp)), "outside") << name;
    EXPECT_TRUE(stdfs::is_directory(root() / ("docs/d.md" + tmp))) << name;
  }
}

// In the root, which may hold any file of its users, the sweep takes only
// the stale temporary files of the project record, which changes replace
// there: not those of another name, nor anything in a folder of the root,
// nor a link or a folder named like one, nor a young one.
TEST_F(IndexOps, BothSweepOnlyTheProjectRecordsStaleTemporaryFilesFromTheRoot) {
  const std::string tmp = ".vostrel-tmp-4242-0123456789abcdef";
  struct Entry {
    std::string rel;
    bool removed;
  };
  const Entry files[] = {
      {"project.json" + tmp, true},
      {"project.json.vostrel-tmp-1-ffffffffffffffff", true},
      {"project.json.vostrel-tmp-4242-0123456789ABCDEF", false},
      {"project.json.bak" + tmp, false},
      {"xproject.json" + tmp, false},
      {"project.json" + tmp + ".vostrel-tmp-1-ffffffffffffffff", false},
      {"notes.md" + tmp, false},
      {"other/project.json" + tmp, false},
      {"assets/project.json" + tmp, false},
  };
  test::TempDir outside;
  const auto two_hours_ago = stdfs::file_time_type::clock::now() - std::chrono::hours(2);
  test::write_file(outside.path() / "kept", "outside");
  stdfs::last_write_time(outside.path() / "kept", two_hours_ago);
  const stdfs::path link = root() / "project.json.vostrel-tmp-7-00000000000000aa";
  stdfs::create_symlink(outside.path() / "kept", link);
  const timespec old_link[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 7200, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, link.c_str(), old_link, AT_SYMLINK_NOFOLLOW), 0);
  const stdfs::path folder = root() / "project.json.vostrel-tmp-8-00000000000000bb";
  stdfs::create_directories(folder);
  stdfs::last_write_time(folder, two_hours_ago);
  const stdfs::path young = root() / "project.json.vostrel-tmp-9-00000000000000cc";
  const std::string record = test::read_file(root() / "project.json");

  for (const char* name : {"index.reconcile", "index.rebuild"}) {
    SCOPED_TRACE(name);
    for (const auto& file : files) stdfs::last_write_time(put(file.rel, "left over"), two_hours_ago);
    stdfs::last_write_time(put(young.filename().native(), "still being written"),
                           stdfs::file_time_type::clock::now() - std::chrono::minutes(50));
    auto out = run(name, json::object());
    ASSERT_TRUE(out) << out.error().message();
    for (const auto& file : files) EXPECT_EQ(stdfs::exists(root() / file.rel), !file.removed) << file.rel;
    EXPECT_EQ(test::read_file(young), "still being written");
    EXPECT_TRUE(stdfs::is_symlink(link));
    EXPECT_EQ(test::read_file(outside.path() / "kept"), "outside");
    EXPECT_TRUE(stdfs::is_directory(folder));
    EXPECT_EQ(test::read_file(root() / "project.json"), record);
  }
}

// An attachment stored under a temporary file's name, before such names were
// refused, is a file its task lists: both operations keep it, however old,
// while a stale temporary file beside it goes; the task can still read and
// remove it.
TEST_F(IndexOps, BothKeepAFileATaskListsAsItsAttachmentWhateverItsName) {
  const std::string stored =
      "attachments/T-001/0190a2b3-c4d5-7e6f-8a9b-0c1d2e3f4a5b__build.vostrel-tmp-1-0123456789abcdef";
  const std::string stale =
      "attachments/T-001/0190a2b3-c4d5-7e6f-8a9b-0c1d2e3f4a5c__a.txt.vostrel-tmp-1-0123456789abcdef";
  put("tasks/T-001.md",
      "---\nid: T-001\ntitle: Build\nattachments:\n  - id: 0190a2b3-c4d5-7e6f-8a9b-0c1d2e3f4a5b\n"
      "    filename: build.vostrel-tmp-1-0123456789abcdef\n    rel_path: " +
          stored + "\n    size_bytes: 5\n    added_by: alice\n    added_at: 2025-01-01T10:00:00Z\n---\n");
  const auto two_hours_ago = stdfs::file_time_type::clock::now() - std::chrono::hours(2);
  for (const char* name : {"index.reconcile", "index.rebuild"}) {
    stdfs::last_write_time(put(stored, "bytes"), two_hours_ago);
    stdfs::last_write_time(put(stale, "left over"), two_hours_ago);
    auto out = run(name, json::object());
    ASSERT_TRUE(out) << name << ": " << out.error().message();
    EXPECT_EQ(test::read_file(root() / stored), "bytes") << name;
    EXPECT_FALSE(stdfs::exists(root() / stale)) << name;
  }
  auto read = run("task.attachment.read",
                  {{"task_id", "T-001"}, {"attachment_id", "0190a2b3-c4d5-7e6f-8a9b-0c1d2e3f4a5b"}});
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ((*read)["content_base64"], "Ynl0ZXM=");
  auto removed = run("task.attachment.remove",
                     {{"task_id", "T-001"}, {"attachment_id", "0190a2b3-c4d5-7e6f-8a9b-0c1d2e3f4a5b"}});
  ASSERT_TRUE(removed) << removed.error().message();
  EXPECT_FALSE(stdfs::exists(root() / stored));
}

// "index.rebuild" takes the write lock to rebuild the index: it first
// removes what a killed copy or build of the index left beside it, however
// recent, and nothing else in .vostrel; a link named like such a file is
// neither followed nor removed.
TEST_F(IndexOps, RebuildRemovesWhatAKilledCopyOrBuildOfTheIndexLeftWhateverItsAge) {
  const std::string tmp = ".vostrel-tmp-4242-0123456789abcdef";
  struct Entry {
    std::string rel;
    bool removed;
  };
  const Entry files[] = {
      {".vostrel/index.db" + tmp, true},     {".vostrel/index.db" + tmp + "-wal", true},
      {".vostrel/index.db-wal" + tmp, true}, {".vostrel/index.db-shm" + tmp, true},
      {".vostrel/write.lock" + tmp, false},  {".vostrel/index.dbx" + tmp, false},
      {".vostrel/notes.txt", false},
  };
  test::TempDir outside;
  test::write_file(outside.path() / "kept.db", "outside");
  stdfs::create_symlink(outside.path() / "kept.db",
                        root() / ".vostrel" / ("index.db-shm.vostrel-tmp-7-00000000000000aa"));
  for (const bool backdated : {false, true}) {
    SCOPED_TRACE(backdated ? "three hours old" : "fresh");
    for (const auto& file : files) {
      put(file.rel, "left over");
      if (backdated) {
        stdfs::last_write_time(root() / file.rel,
                               stdfs::file_time_type::clock::now() - std::chrono::hours(3));
      }
    }
    auto out = run("index.rebuild", json::object());
    ASSERT_TRUE(out) << out.error().message();
    for (const auto& file : files) EXPECT_EQ(stdfs::exists(root() / file.rel), !file.removed) << file.rel;
    EXPECT_TRUE(stdfs::is_symlink(root() / ".vostrel" / "index.db-shm.vostrel-tmp-7-00000000000000aa"));
    EXPECT_EQ(test::read_file(outside.path() / "kept.db"), "outside");
  }
}

// While a task file cannot be read or parsed, what it lists as attachments
// is unknown: both operations leave everything under attachments, however
// old and whatever its name, say so once, and sweep the other folders as
// ever. While every task file parses, they sweep attachments as before.
TEST_F(IndexOps, WhileATaskFileCannotBeReadOrParsedTheSweepLeavesEveryAttachment) {
  const std::string tmp = ".vostrel-tmp-1-0123456789abcdef";
  const std::string listed = "attachments/T-001/0190a2b3-c4d5-7e6f-8a9b-0c1d2e3f4a5b__build" + tmp;
  const std::string unlisted = "attachments/T-002/0190a2b3-c4d5-7e6f-8a9b-0c1d2e3f4a5c__a.txt" + tmp;
  const std::string elsewhere = "docs/a.md" + tmp;
  put("tasks/T-001.md",
      "---\nid: T-001\ntitle: Build\nattachments:\n  - id: 0190a2b3-c4d5-7e6f-8a9b-0c1d2e3f4a5b\n"
      "    filename: build" +
          tmp + "\n    rel_path: " + listed +
          "\n    size_bytes: 5\n    added_by: alice\n    added_at: 2025-01-01T10:00:00Z\n---\n");
  const std::string unparsable = "---\nid: T-002\ntitle: \"Unclosed\npriority: High\n---\n";
  const std::string warned = "task file not read; temporary files under attachments left as they are";
  const struct {
    const char* name;
    std::string t002;    // the text of tasks/T-002.md
    int read_error = 0;  // the error every read of it fails with; 0: it reads
    // The warning's path and error; empty: no warning, and the unlisted
    // file is swept.
    std::string error;
  } cases[] = {
      {"every task parses", task_text("T-002", "Task"), 0, ""},
      {"a task that does not parse", unparsable, 0,
       "parse error in " + p("tasks/T-002.md") +
           ": found unexpected end of stream at line 5 column 1, while scanning a quoted scalar at line 3 "
           "column 8"},
      {"a task that cannot be read", task_text("T-002", "Task"), EACCES,
       "filesystem error at " + p("tasks/T-002.md") + ": Permission denied (os error 13)"},
  };
  const auto two_hours_ago = stdfs::file_time_type::clock::now() - std::chrono::hours(2);
  for (const auto& c : cases) {
    for (const char* name : {"index.reconcile", "index.rebuild"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + name);
      put("tasks/T-002.md", c.t002);
      for (const auto& rel : {listed, unlisted, elsewhere})
        stdfs::last_write_time(put(rel, "bytes"), two_hours_ago);
      std::vector<std::vector<std::string>> warnings;
      const auto previous = index::events::set_warning_sink([&](const index::events::Warning& w) {
        if (w.target != "vostrel::ops::index") return;
        std::vector<std::string> text{w.message};
        for (const auto& [key, value] : w.fields) text.push_back(key + "=" + value);
        warnings.push_back(text);
      });
      test::FaultyFileSystem files;
      if (c.read_error != 0) files.fail_reads_of(root() / "tasks/T-002.md", c.read_error);
      Result<json> out;
      {
        vostrel::fs::env::ScopedFileSystem in_force(files);
        out = run(name, json::object());
      }
      index::events::set_warning_sink(previous);
      ASSERT_TRUE(out) << out.error().message();
      const bool kept = !c.error.empty();
      EXPECT_EQ(test::read_file(root() / listed), "bytes");
      EXPECT_EQ(stdfs::exists(root() / unlisted), kept);
      EXPECT_FALSE(stdfs::exists(root() / elsewhere));
      if (kept) {
        EXPECT_EQ(warnings, (std::vector<std::vector<std::string>>{
                                {warned, "path=" + p("tasks/T-002.md"), "error=" + c.error}}));
      } else {
        EXPECT_EQ(warnings, std::vector<std::vector<std::string>>{});
      }
    }
  }
}

// A folder that is there but cannot be listed is no empty one: the
// reconcile keeps the rows of every file under it, prunes and indexes the
// rest as ever, and names the folder and its error. While it lies under
// "tasks", what the task files list as attachments is unknown, so the sweep
// leaves every attachment, the one a task lists under a name from before
// temporary names were refused included, and says so.
TEST_F(IndexOps, ReconcileKeepsTheRowsUnderAFolderThatCannotBeListedAndNamesIt) {
  const std::string tmp = ".vostrel-tmp-1-fedcba9876543210";
  const std::string listed = "attachments/T-001/0190a2b3-c4d5-7e6f-8a9b-0c1d2e3f4a5b__x.bin" + tmp;
  const std::string unlisted = "attachments/T-002/0190a2b3-c4d5-7e6f-8a9b-0c1d2e3f4a5c__a.txt" + tmp;
  put("tasks/T-001.md",
      "---\nid: T-001\ntitle: Build\nattachments:\n  - id: 0190a2b3-c4d5-7e6f-8a9b-0c1d2e3f4a5b\n"
      "    filename: x.bin" +
          tmp + "\n    rel_path: " + listed +
          "\n    size_bytes: 5\n    added_by: alice\n    added_at: 2025-01-01T10:00:00Z\n---\n");
  put("tasks/sub/T-009.md", task_text("T-009", "Below"));
  put("docs/sub/deep/c.md", "# C\n");
  const std::string kept_warning = "folder not listed; the rows of the files under it kept as they are";
  const std::string left_warning =
      "task folder not listed; temporary files under attachments left as they are";
  const std::vector<std::string> every_file = {
      "docs/a.md",         "docs/b.md",         "docs/sub/deep/c.md", "milestones/MS-001.md",
      "sprints/SP-001.md", "sprints/SP-002.md", "sprints/SP-003.md",  "tasks/T-001.md",
      "tasks/T-002.md",    "tasks/T-003.md",    "tasks/sub/T-009.md"};
  const struct {
    const char* folder;  // the one that cannot be listed
    int error;
    std::string text;       // the operating-system error's text
    std::uint64_t scanned;  // the files listed, then the 12 rows (the new file's included)
    bool attachments_left;
  } cases[] = {
      {"tasks", EACCES, "Permission denied (os error 13)", 7 + 12, true},
      {"tasks/sub", EIO, "Input/output error (os error 5)", 10 + 12, true},
      {"docs/sub/deep", EACCES, "Permission denied (os error 13)", 10 + 12, false},
  };
  const auto three_hours_ago = stdfs::file_time_type::clock::now() - std::chrono::hours(3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    put("sprints/SP-004.md", sprint_text("SP-004"));
    stdfs::remove(root() / "milestones/MS-001.md");
    rebuild();
    // Behind the program's back: one file gone, one new, outside the folder.
    stdfs::remove(root() / "sprints/SP-004.md");
    put("milestones/MS-001.md", milestone_text("MS-001"));
    for (const auto& rel : {listed, unlisted}) stdfs::last_write_time(put(rel, "bytes"), three_hours_ago);

    test::FaultyFileSystem files;
    files.fail_reads_of(root() / c.folder, c.error);
    std::vector<std::vector<std::string>> warnings;
    const auto previous = index::events::set_warning_sink([&](const index::events::Warning& w) {
      std::vector<std::string> text{w.target, w.message};
      for (const auto& [key, value] : w.fields) text.push_back(key + "=" + value);
      warnings.push_back(text);
    });
    Result<json> out;
    {
      vostrel::fs::env::ScopedFileSystem in_force(files);
      EXPECT_EQ(preview("index.reconcile").changes,
                (std::vector<PreviewChange>{
                    {p("milestones/MS-001.md"), PreviewKind::Create, std::nullopt, "missing"},
                    {p("sprints/SP-004.md"), PreviewKind::Delete, "orphan", std::nullopt},
                }));
      out = run("index.reconcile", json::object());
    }
    index::events::set_warning_sink(previous);
    ASSERT_TRUE(out) << out.error().message();

    EXPECT_EQ(*out, (json{{"pruned", 1}, {"reindexed", 1}, {"scanned", c.scanned}}));
    std::vector<std::string> indexed;
    {
      auto conn = ctx().indexer.lock();
      ASSERT_TRUE(conn);
      auto stmt = conn->db().prepare(
          "SELECT path FROM files_meta WHERE kind IN ('task','doc','sprint','milestone') ORDER BY path");
      ASSERT_TRUE(stmt);
      while (*stmt->step()) indexed.push_back(stdfs::path(stmt->column_text(0)).lexically_relative(root()));
    }
    EXPECT_EQ(indexed, every_file);
    EXPECT_EQ(task_titles(), "T-001 Build, T-002 Task, T-003 Task, T-009 Below, ");
    const std::string error = "error=filesystem error at " + p(c.folder) + ": " + c.text;
    std::vector<std::vector<std::string>> expected = {
        {"vostrel::ops::index", kept_warning, "path=" + p(c.folder), error}};
    if (c.attachments_left) {
      expected.push_back({"vostrel::ops::index", left_warning, "path=" + p(c.folder), error});
    }
    EXPECT_EQ(warnings, expected);
    EXPECT_EQ(test::read_file(root() / listed), "bytes");
    EXPECT_EQ(stdfs::exists(root() / unlisted), c.attachments_left);
  }
}

// A rebuild that cannot list a folder under one it indexes fails with the
// error naming it before anything is emptied: the index stays as it was, no
// audit entry is recorded, and its preview fails the same way.
TEST_F(IndexOps, RebuildFailsNamingAFolderThatCannotBeListedAndLeavesTheIndexAsItWas) {
  put("docs/sub/c.md", "# C\n");
  rebuild();
  const auto rows = dump();
  put("tasks/T-004.md", task_text("T-004", "New"));
  stdfs::remove(root() / "docs/a.md");
  for (const char* folder : {"tasks", "docs/sub", "milestones"}) {
    SCOPED_TRACE(folder);
    stdfs::create_directories(root() / folder);
    test::FaultyFileSystem files;
    files.fail_reads_of(root() / folder, EACCES);
    vostrel::fs::env::ScopedFileSystem in_force(files);
    const std::string message = "filesystem error at " + p(folder) + ": Permission denied (os error 13)";
    auto previewed =
        runner::execute_op(ctx(), registry_, "index.rebuild", json::object(), {std::nullopt, true});
    ASSERT_FALSE(previewed);
    EXPECT_EQ(previewed.error().message(), message);
    auto out = run("index.rebuild", json::object());
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), message);
    EXPECT_EQ(dump(), rows);
    EXPECT_TRUE(audit_entries().empty());
  }
}

TEST(IndexOpSchemas, Documents) {
  const std::string dialect = R"("$schema":"https://json-schema.org/draft/2020-12/schema")";
  const std::string u64 = R"("format":"uint64","minimum":0,"type":"integer")";
  EXPECT_EQ(IndexRebuildOp().input_schema().dump(),
            "{" + dialect +
                R"(,"description":"No input parameters — rebuild always covers the full corpus.",)"
                R"("title":"IndexRebuildInput","type":"object"})");
  EXPECT_EQ(IndexReconcileOp().input_schema().dump(),
            "{" + dialect +
                R"(,"description":"No input parameters — reconcile always covers the full corpus.",)"
                R"("title":"IndexReconcileInput","type":"object"})");
  EXPECT_EQ(
      IndexRebuildOp().output_schema().dump(),
      "{" + dialect +
          R"(,"properties":{"duration_ms":{"description":"Wall-clock milliseconds the rebuild took.",)" +
          u64 +
          R"(},"reindexed":{"description":"Total files successfully re-indexed (tasks + docs + sprints + milestones).",)" +
          u64 + R"(}},"required":["reindexed","duration_ms"],"title":"IndexRebuildOutput","type":"object"})");
  EXPECT_EQ(
      IndexReconcileOp().output_schema().dump(),
      "{" + dialect +
          R"(,"properties":{"pruned":{"description":"Cache rows removed because the backing file no longer exists.",)" +
          u64 + R"(},"reindexed":{"description":"Files that were re-indexed (content hash had changed).",)" +
          u64 +
          R"(},"scanned":{"description":"Total entries examined (disk files + cache rows checked for orphan status).",)" +
          u64 +
          R"(}},"required":["reindexed","pruned","scanned"],"title":"IndexReconcileOutput","type":"object"})");
  EXPECT_EQ(IndexRebuildOp().side_effect_class(), runner::SideEffectClass::Mutating);
  EXPECT_EQ(IndexReconcileOp().side_effect_class(), runner::SideEffectClass::Mutating);
}

}  // namespace
}  // namespace vostrel::ops::index_ops
