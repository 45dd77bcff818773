#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "fs/env.h"
#include "index/events.h"
#include "index/files_meta.h"
#include "index/indexer.h"
#include "index/schema.h"
#include "support/faulty_file_system.h"
#include "support/warning_capture.h"
#include "test_support.h"
#include "timestamp/timestamp.h"

namespace vostrel::index {
namespace {

namespace fs = std::filesystem;
using test::WarningCapture;
using testing::set_mtime;
using testing::task_text;
using testing::write_file;

class RebuildTest : public testing::IndexFixture {
 protected:
  indexer::ReindexStats rebuild() {
    auto stats = indexer_->full_reindex(project_);
    EXPECT_TRUE(stats.has_value()) << stats.error().message();
    return stats.value_or(indexer::ReindexStats{});
  }
  void exec(const std::string& sql) {
    auto conn = indexer_->lock();
    ASSERT_TRUE(conn->db().exec(sql).has_value());
  }
};

TEST_F(RebuildTest, EmptyProjectGivesZeroCountsAndKeepsOperationTables) {
  exec(
      "INSERT INTO audit_log VALUES ('a1', 'task.create', 'cli', 'h', 't', '[]', NULL);"
      "INSERT INTO idempotency_keys VALUES ('k', 'task.create', 'h', x'01', 't');"
      "INSERT INTO tags VALUES ('stale');"
      "INSERT INTO files_meta (path, kind, mtime_ns, size_bytes, content_hash, parsed_ok, parse_error, "
      "last_indexed_at) VALUES ('/gone.md', 'task', 1, 1, 'h', 1, NULL, 't');");
  auto stats = rebuild();
  EXPECT_EQ(stats.tasks, 0u);
  EXPECT_EQ(stats.docs, 0u);
  EXPECT_EQ(stats.errors, 0u);
  EXPECT_EQ(count("SELECT (SELECT COUNT(*) FROM tags) + (SELECT COUNT(*) FROM files_meta)"), 0);
  EXPECT_EQ(rows("SELECT id FROM audit_log"), "a1");
  EXPECT_EQ(rows("SELECT key, hex(result_blob) FROM idempotency_keys"), "k|01");
  EXPECT_EQ(count("SELECT COUNT(*) FROM schema_version"), 14);
  // The folder it was built for, which tells a copy of a project without
  // any file.
  EXPECT_EQ(rows("SELECT * FROM built_for"), "1|" + dir_.path().string());
}

TEST_F(RebuildTest, FullTextIndexFollowsTheFilesAndKeepsItsTriggers) {
  // Triggers and indexes are set aside during a rebuild: they must all come back as they were.
  const std::string triggers_sql =
      "SELECT type || ':' || name || ':' || sql FROM sqlite_master WHERE type IN ('trigger', 'index') "
      "AND sql IS NOT NULL ORDER BY name";
  const std::string triggers_before = rows(triggers_sql);
  write_file(file("tasks/T-001.md"), task_text("T-001", "Harbour lights"));
  write_file(file("tasks/T-002.md"), task_text("T-002", "Quiet meadow"));
  rebuild();
  write_file(file("tasks/T-001.md"), task_text("T-001", "Lighthouse keeper"));
  rebuild();

  auto matches = [&](const std::string& word) {
    return rows(
        "SELECT t.id FROM tasks_fts JOIN tasks t ON t.rowid = tasks_fts.rowid WHERE tasks_fts MATCH '" +
        word + "' ORDER BY t.id");
  };
  EXPECT_EQ(matches("harbour"), "");
  EXPECT_EQ(matches("lighthouse"), "T-001");
  EXPECT_EQ(matches("meadow"), "T-002");
  EXPECT_EQ(count("SELECT COUNT(*) FROM tasks_fts"), 2);
  EXPECT_EQ(rows(triggers_sql), triggers_before);

  // The triggers still feed the full-text index between rebuilds.
  write_file(file("tasks/T-003.md"), task_text("T-003", "Harbour again"));
  ASSERT_TRUE(indexer_->upsert_task_path(project_, file("tasks/T-003.md")).has_value());
  EXPECT_EQ(matches("harbour"), "T-003");
}

// The full-text index a rebuild leaves, table by table, then the same after
// SQLite's own rebuild of it from the task rows: the two must be equal.
struct FullTextCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // (path, text)
};

class RebuildFullTextTest : public RebuildTest, public ::testing::WithParamInterface<FullTextCase> {
 protected:
  std::string full_text_tables() {
    return rows("SELECT id, hex(block) FROM tasks_fts_data ORDER BY id") + "\n--\n" +
           rows("SELECT segid, hex(term), pgno FROM tasks_fts_idx ORDER BY segid, term") + "\n--\n" +
           rows("SELECT id, hex(sz) FROM tasks_fts_docsize ORDER BY id") + "\n--\n" +
           rows("SELECT k, v FROM tasks_fts_config ORDER BY k");
  }
};

// Many tasks (several write groups), some with words in common.
std::vector<std::pair<std::string, std::string>> many_tasks(int n) {
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 1; i <= n; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "T-%04d", i);
    files.emplace_back(
        std::string("tasks/") + id + ".md",
        task_text(id, "Harbour " + std::to_string(i % 7), "", "meadow lights " + std::to_string(i)));
  }
  return files;
}

const std::string kItem = "checklist:\n- {id: 0190a000-0000-7000-8000-000000000001, text: s}\n";

// A first write group of 256 tasks, the first holding kItem, then a group
// written again file by file (its second file repeats kItem) whose first file
// replaces the last task of the first group: the rows are as many as before,
// under the same rowids, one with other words.
std::vector<std::pair<std::string, std::string>> replaced_in_a_group_written_again() {
  auto files = many_tasks(256);
  files[0].second = task_text("T-0001", "Harbour", kItem, "lights");
  files.emplace_back("tasks/U-a.md", task_text("T-0256", "Lighthouse", "", "keeper"));
  files.emplace_back("tasks/U-b.md", task_text("T-0900", "Copy", kItem, "quiet"));
  return files;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RebuildFullTextTest,
    ::testing::Values(FullTextCase{"NoTask", {}}, FullTextCase{"ManyTasks", many_tasks(600)},
                      FullTextCase{"ParseFailuresAmongThem",
                                   {{"tasks/T-001.md", task_text("T-001", "Harbour", "", "lights")},
                                    {"tasks/T-002.md", "---\nid: T-002\n---\nno title\n"},
                                    {"tasks/T-003.md", task_text("T-003", "Meadow", "", "quiet")}}},
                      // The later file replaces the earlier one's row.
                      FullTextCase{"AnIdTwice",
                                   {{"tasks/a.md", task_text("T-001", "Harbour", "", "lights")},
                                    {"tasks/b.md", task_text("T-001", "Meadow", "", "quiet")},
                                    {"tasks/c.md", task_text("T-002", "Keeper", "", "lights")}}},
                      // T-002's rows cannot be written: its group is written again file by file.
                      FullTextCase{"ARowThatCannotBeWritten",
                                   {{"tasks/T-001.md", task_text("T-001", "Harbour", kItem, "lights")},
                                    {"tasks/T-002.md", task_text("T-002", "Copy", kItem, "quiet")},
                                    {"tasks/T-003.md", task_text("T-003", "Meadow", "", "lights")}}},
                      FullTextCase{"AReplacedRowInAGroupWrittenAgain", replaced_in_a_group_written_again()}),
    [](const ::testing::TestParamInfo<FullTextCase>& info) { return std::string(info.param.name); });

TEST_P(RebuildFullTextTest, IsWhatRebuildingItFromTheTaskRowsGives) {
  // An earlier index, so that the rebuild replaces one.
  write_file(file("tasks/T-900.md"), task_text("T-900", "Old words", "", "gone"));
  rebuild();
  std::filesystem::remove(file("tasks/T-900.md"));
  for (const auto& [path, text] : GetParam().files) write_file(file(path), text);
  rebuild();
  exec("INSERT INTO tasks_fts(tasks_fts, rank) VALUES ('integrity-check', 1)");
  const std::string after_rebuild = full_text_tables();
  exec("INSERT INTO tasks_fts(tasks_fts) VALUES ('rebuild')");
  EXPECT_EQ(after_rebuild, full_text_tables());
  EXPECT_EQ(count("SELECT COUNT(*) FROM tasks_fts WHERE tasks_fts MATCH 'gone'"), 0);
}

// A connection that searched the old index finds the new one's words after
// the rebuild, and none of the old.
TEST_F(RebuildTest, AConnectionThatSearchedBeforeSearchesTheNewIndex) {
  const std::string matches =
      "SELECT group_concat(t.id) FROM tasks_fts JOIN tasks t ON t.rowid = tasks_fts.rowid "
      "WHERE tasks_fts MATCH ?";
  auto search = [&](const std::string& word) {
    auto conn = indexer_->lock();
    auto st = conn->db().prepare(matches);
    EXPECT_TRUE(st.has_value());
    st->bind_text(1, word);
    auto row = st->step();
    EXPECT_TRUE(row.has_value() && *row);
    return st->column_text(0);
  };
  write_file(file("tasks/T-001.md"), task_text("T-001", "Harbour lights"));
  write_file(file("tasks/T-002.md"), task_text("T-002", "Quiet meadow"));
  rebuild();
  EXPECT_EQ(search("harbour"), "T-001");
  write_file(file("tasks/T-001.md"), task_text("T-001", "Lighthouse keeper"));
  write_file(file("tasks/T-003.md"), task_text("T-003", "Harbour wall"));
  rebuild();
  EXPECT_EQ(search("harbour"), "T-003");
  EXPECT_EQ(search("keeper"), "T-001");
  EXPECT_EQ(search("meadow"), "T-002");
  exec("INSERT INTO tasks_fts(tasks_fts, rank) VALUES ('integrity-check', 1)");
}

TEST_F(RebuildTest, IndexesEveryKindAndCountsFailures) {
  write_file(file("tasks/T-001.md"), task_text("T-001", "One", "tags: [Keep]\n"));
  write_file(file("tasks/archive/T-002.md"), task_text("T-002", "Two"));
  write_file(file("tasks/T-003.md"), "---\nid: T-003\n---\n");  // no title
  write_file(file("tasks/.hidden.md"), task_text("T-004", "Hidden"));
  write_file(file("tasks/notes.MD"), task_text("T-005", "Upper"));
  write_file(file("tasks/.git/T-006.md"), task_text("T-006", "Git"));
  write_file(file("docs/guide.md"), "# Guide\n");
  write_file(file("docs/deep/er/more.md"), "plain\n");
  write_file(file("sprints/SP-001.md"),
             "---\nid: SP-001\nname: S\nstart_date: 2024-01-01\nend_date: 2024-01-02\n---\n");
  write_file(file("milestones/MS-001.md"), "---\nid: MS-001\nname: M\ndate: 2024-01-01\n---\n");
  write_file(file("epics/EPIC-001.md"), "---\nid: EPIC-001\nname: E\n---\n");
  write_file(file("epics/EPIC-002.md"), "---\nname: no id\n---\n");
  exec("INSERT INTO tags VALUES ('stale')");
  set_mtime(file("tasks/T-001.md"), 1'500'000'000);
  set_mtime(file("tasks/T-003.md"), 1'500'000'001);

  WarningCapture capture;
  const auto fixed = timestamp::Timestamp(std::chrono::seconds(1'700'000'000));
  timestamp::ScopedClock clock([fixed] { return fixed; });
  auto stats = rebuild();
  EXPECT_EQ(stats.tasks, 2u);
  EXPECT_EQ(stats.docs, 2u);
  EXPECT_EQ(stats.errors, 2u);
  EXPECT_EQ(rows("SELECT id FROM tasks ORDER BY id"), "T-001\nT-002");
  EXPECT_EQ(rows("SELECT name FROM tags"), "keep");
  EXPECT_EQ(count("SELECT (SELECT COUNT(*) FROM sprints) + (SELECT COUNT(*) FROM milestones) + "
                  "(SELECT COUNT(*) FROM epics)"),
            3);
  EXPECT_EQ(rows("SELECT kind, parsed_ok, parse_error FROM files_meta WHERE parsed_ok = 0 ORDER BY kind"),
            "epic|0|missing required field `id`\ntask|0|missing required field `title`");
  EXPECT_EQ(rows("SELECT DISTINCT last_indexed_at FROM files_meta"), "2023-11-14T22:13:20+00:00");
  EXPECT_EQ(count("SELECT COUNT(*) FROM files_meta"), 9);
  EXPECT_EQ(rows("SELECT mtime_ns FROM files_meta WHERE path LIKE '%/tasks/T-00_.md' ORDER BY path"),
            "1500000000000000000\n1500000001000000000");

  ASSERT_EQ(capture.warnings.size(), 2u);
  const auto& w = capture.warnings[0];
  EXPECT_EQ(w.target, "vostrel::index");
  EXPECT_EQ(w.message, "task parse failed; recording in files_meta");
  ASSERT_EQ(w.fields.size(), 2u);
  EXPECT_EQ(w.fields[0].first, "path");
  EXPECT_EQ(w.fields[0].second, file("tasks/T-003.md").string());
  EXPECT_EQ(w.fields[1].first, "error");
  EXPECT_EQ(w.fields[1].second,
            "parse error in " + file("tasks/T-003.md").string() + ": missing required field `title`");
  EXPECT_EQ(capture.warnings[1].message, "epic parse failed; recording in files_meta");
}

// A listed file that cannot be read, here one over the read bound, spoils
// only itself: it is recorded as failed with its error, and every other file
// is indexed.
TEST_F(RebuildTest, AnOversizedFileSpoilsOnlyItself) {
  write_file(file("tasks/T-001.md"), task_text("T-001", "One"));
  write_file(file("docs/guide.md"), "# Guide\n");
  for (const char* name : {"tasks/T-002.md", "docs/big.md"}) {
    write_file(file(name), "");
    fs::resize_file(file(name), (std::uintmax_t{64} << 20) + 1);  // sparse
  }
  WarningCapture capture;
  auto stats = rebuild();
  EXPECT_EQ(stats.tasks, 1u);
  EXPECT_EQ(stats.docs, 1u);
  EXPECT_EQ(stats.errors, 2u);
  EXPECT_EQ(rows("SELECT id FROM tasks"), "T-001");
  EXPECT_EQ(rows("SELECT path FROM docs"), file("docs/guide.md").string());
  const auto failed = [&](const char* name, const char* kind) {
    return file(name).string() + "|" + kind + "|0||0|filesystem error at " + file(name).string() +
           ": file too large (over 67108864 bytes)";
  };
  EXPECT_EQ(rows("SELECT path, kind, size_bytes, content_hash, parsed_ok, parse_error FROM files_meta "
                 "WHERE parsed_ok = 0 ORDER BY kind DESC"),
            failed("tasks/T-002.md", "task") + "\n" + failed("docs/big.md", "doc"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM files_meta"), 4);
  ASSERT_EQ(capture.warnings.size(), 2u);
  EXPECT_EQ(capture.warnings[0].message, "task parse failed; recording in files_meta");
  EXPECT_EQ(capture.warnings[0].fields[0].second, file("tasks/T-002.md").string());
  EXPECT_EQ(capture.warnings[1].message, "doc parse failed; recording in files_meta");
}

// A listed file that is gone when the rebuild reads it (a checkout beside
// it) gets no rows, as if it had not been listed; one that is there but
// cannot be read is recorded as failed. Either way the rebuild goes on.
TEST_F(RebuildTest, AListedFileGoneWhenReadGetsNoRowsAndOtherReadFailuresAreRecorded) {
  struct Case {
    const char* what;
    int error;
    std::string failed;  // the files_meta row of the file, if any
  };
  const std::string gone = file("tasks/T-002.md").string();
  const Case cases[] = {
      {"removed", ENOENT, ""},
      {"a folder on its path replaced", ENOTDIR, ""},
      {"no permission", EACCES,
       gone + "|0|0||filesystem error at " + gone + ": Permission denied (os error 13)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* id : {"T-001", "T-002", "T-003"}) {
      write_file(file(std::string("tasks/") + id + ".md"), task_text(id, id));
    }
    rebuild();
    test::FaultyFileSystem files;
    files.fail_reads_of(gone, c.error);
    vostrel::fs::env::ScopedFileSystem in_force(files);
    WarningCapture capture;
    auto stats = rebuild();
    EXPECT_EQ(stats.tasks, 2u);
    EXPECT_EQ(stats.errors, c.failed.empty() ? 0u : 1u);
    EXPECT_EQ(rows("SELECT id FROM tasks ORDER BY id"), "T-001\nT-003");
    EXPECT_EQ(rows("SELECT path, parsed_ok, size_bytes, content_hash, parse_error FROM files_meta "
                   "WHERE path LIKE '%T-002.md'"),
              c.failed);
    EXPECT_EQ(capture.warnings.size(), c.failed.empty() ? 0u : 1u);
  }
}

TEST_F(RebuildTest, FileWhoseRowsCannotBeWrittenSpoilsOnlyItself) {
  const std::string item = "checklist:\n- {id: 0190a000-0000-7000-8000-000000000001, text: s}\n";
  write_file(file("tasks/T-001.md"), task_text("T-001", "One", item + "tags: [a]\n", "[[T-002]]\n"));
  write_file(file("tasks/T-002.md"), task_text("T-002", "Copy", item + "tags: [b]\n", "[[T-001]]\n"));
  write_file(file("tasks/T-003.md"), task_text("T-003", "Three"));
  WarningCapture capture;
  auto stats = rebuild();
  EXPECT_EQ(stats.tasks, 2u);
  EXPECT_EQ(stats.errors, 1u);
  EXPECT_EQ(rows("SELECT id FROM tasks ORDER BY id"), "T-001\nT-003");
  // Nothing of the failed file's partial work stays.
  EXPECT_EQ(rows("SELECT name FROM tags"), "a");
  EXPECT_EQ(rows("SELECT src_id FROM wikilinks"), "T-001");
  EXPECT_EQ(rows("SELECT parsed_ok, parse_error FROM files_meta WHERE path LIKE '%T-002.md'"),
            "0|checklist item id 0190a000-0000-7000-8000-000000000001 is also held by tasks/T-001.md");
  ASSERT_EQ(capture.warnings.size(), 1u);
  EXPECT_EQ(capture.warnings[0].message, "task index failed; recording in files_meta");
  EXPECT_EQ(capture.warnings[0].fields[1].second,
            "parse error in " + file("tasks/T-002.md").string() +
                ": checklist item id 0190a000-0000-7000-8000-000000000001 is also held by tasks/T-001.md");
}

TEST_F(RebuildTest, InvalidUtf8IsHashedRawAndParsedWithReplacements) {
  const std::string bytes = task_text("T-001", "Caf\xff", "", "body \xfe\n");
  write_file(file("tasks/T-001.md"), bytes);
  auto stats = rebuild();
  EXPECT_EQ(stats.tasks, 1u);
  EXPECT_EQ(rows("SELECT title, body FROM tasks"), "Caf\xEF\xBF\xBD|body \xEF\xBF\xBD\n");
  EXPECT_EQ(rows("SELECT content_hash FROM files_meta"), indexer::content_hash(bytes));
}

TEST_F(RebuildTest, RebuildReplacesEarlierRowsAndSameIdFirstPathWins) {
  write_file(file("tasks/a.md"), task_text("T-001", "A"));
  write_file(file("tasks/b.md"), task_text("T-001", "B"));
  rebuild();
  EXPECT_EQ(rows("SELECT title FROM tasks"), "A");
  fs::remove(file("tasks/a.md"));
  auto stats = rebuild();
  EXPECT_EQ(stats.tasks, 1u);
  EXPECT_EQ(rows("SELECT title FROM tasks"), "B");
  EXPECT_EQ(count("SELECT COUNT(*) FROM files_meta"), 1);
  // The rebuild's connection cascades again afterwards.
  EXPECT_EQ(count("PRAGMA foreign_keys"), 1);
}

// The file an id names, listed after another file holding the id, replaces
// every row of that other file.
TEST_F(RebuildTest, SameIdOwnFileLaterReplacesEveryChildRow) {
  write_file(file("tasks/A-copy.md"),
             task_text("T-001", "A",
                       "tags: [old]\nassignees: [ann]\ndepends_on: [T-009]\nchecklist:\n"
                       "- {id: 0190a000-0000-7000-8000-000000000001, text: first}\n",
                       "[[T-008]]\n"));
  write_file(file("tasks/T-001.md"), task_text("T-001", "B", "tags: [new]\n"));
  auto stats = rebuild();
  EXPECT_EQ(stats.tasks, 1u);
  EXPECT_EQ(stats.errors, 1u);
  EXPECT_EQ(rows("SELECT id, path LIKE '%T-001.md' FROM tasks"), "T-001|1");
  EXPECT_EQ(rows("SELECT tag FROM task_tags"), "new");
  EXPECT_EQ(count("SELECT (SELECT COUNT(*) FROM task_assignees) + (SELECT COUNT(*) FROM dependencies) + "
                  "(SELECT COUNT(*) FROM task_checklist) + (SELECT COUNT(*) FROM wikilinks)"),
            0);
  EXPECT_EQ(rows("SELECT parsed_ok, duplicate_id FROM files_meta WHERE path LIKE '%A-copy.md'"), "0|T-001");
}

// More files than the rebuild prepares ahead at once, with failures spread
// among them: rows, counts and warnings come out in listing order.
TEST_F(RebuildTest, ManyFilesAreWrittenInListingOrder) {
  constexpr int kFiles = 700;
  for (int n = 1; n <= kFiles; ++n) {
    char id[16];
    std::snprintf(id, sizeof id, "T-%04d", n);
    const bool broken = n % 97 == 0;
    write_file(file(std::string("tasks/") + id + ".md"),
               broken
                   ? "---\nid: " + std::string(id) + "\n---\n"
                   : task_text(id, "Task " + std::to_string(n), "tags: [t" + std::to_string(n % 5) + "]\n"));
  }
  WarningCapture capture;
  auto stats = rebuild();
  EXPECT_EQ(stats.tasks, static_cast<std::uint32_t>(kFiles - kFiles / 97));
  EXPECT_EQ(stats.errors, static_cast<std::uint32_t>(kFiles / 97));
  EXPECT_EQ(count("SELECT COUNT(*) FROM task_tags"), kFiles - kFiles / 97);
  EXPECT_EQ(rows("SELECT group_concat(name) FROM (SELECT name FROM tags ORDER BY rowid)"), "t1,t2,t3,t4,t0");
  ASSERT_EQ(capture.warnings.size(), static_cast<std::size_t>(kFiles / 97));
  for (std::size_t i = 0; i < capture.warnings.size(); ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "T-%04d", static_cast<int>((i + 1) * 97));
    EXPECT_EQ(capture.warnings[i].fields[0].second, file(std::string("tasks/") + id + ".md").string());
  }
  // The same rows as writing the files one at a time.
  EXPECT_EQ(rows("SELECT COUNT(*), MIN(id), MAX(id) FROM tasks"), "693|T-0001|T-0700");
  EXPECT_EQ(count("SELECT COUNT(*) FROM tasks WHERE rowid != CAST(substr(id, 3) AS INTEGER) - "
                  "CAST(substr(id, 3) AS INTEGER) / 97"),
            0);
}

// Files are written in groups; a file whose rows cannot be written spoils
// only itself, its group written again file by file: rows, counts and
// warnings are those of writing every file alone.
TEST_F(RebuildTest, AFileWhoseRowsCannotBeWrittenAmongManyGivesWhatOneAtATimeGives) {
  constexpr int kFiles = 600;
  const std::string item = "checklist:\n- {id: 0190a000-0000-7000-8000-000000000001, text: s}\n";
  for (int n = 1; n <= kFiles; ++n) {
    char id[16];
    std::snprintf(id, sizeof id, "T-%04d", n);
    std::string more = "tags: [t" + std::to_string(n % 5) + "]\n";
    if (n == 1 || n == 300) more += item;  // T-0300 repeats the checklist item of T-0001
    write_file(file(std::string("tasks/") + id + ".md"), n % 97 == 0
                                                             ? "---\nid: " + std::string(id) + "\n---\n"
                                                             : task_text(id, "Task", more, "[[T-0001]]\n"));
  }
  WarningCapture capture;
  auto stats = rebuild();
  constexpr int kBroken = kFiles / 97;
  EXPECT_EQ(stats.tasks, static_cast<std::uint32_t>(kFiles - kBroken - 1));
  EXPECT_EQ(stats.errors, static_cast<std::uint32_t>(kBroken + 1));
  EXPECT_EQ(count("SELECT COUNT(*) FROM tasks WHERE id = 'T-0300'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM task_tags"), kFiles - kBroken - 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM wikilinks"), kFiles - kBroken - 2);  // not T-0001's own link
  EXPECT_EQ(rows("SELECT task_id FROM task_checklist"), "T-0001");
  EXPECT_EQ(rows("SELECT parse_error FROM files_meta WHERE path LIKE '%T-0300.md'"),
            "checklist item id 0190a000-0000-7000-8000-000000000001 is also held by tasks/T-0001.md");
  // Row ids as one file at a time gives them: the failed file took none.
  EXPECT_EQ(count("SELECT COUNT(*) FROM tasks WHERE rowid != CAST(substr(id, 3) AS INTEGER) - "
                  "CAST(substr(id, 3) AS INTEGER) / 97 - (CAST(substr(id, 3) AS INTEGER) > 300)"),
            0);
  std::vector<std::string> warned;
  for (const auto& w : capture.warnings)
    warned.push_back(w.message.substr(0, 5) + w.fields[0].second.substr(file("tasks/").string().size()));
  EXPECT_EQ(warned,
            (std::vector<std::string>{"task T-0097.md", "task T-0194.md", "task T-0291.md", "task T-0300.md",
                                      "task T-0388.md", "task T-0485.md", "task T-0582.md"}));
  EXPECT_EQ(capture.warnings[3].message, "task index failed; recording in files_meta");
}

// Large files are not all read ahead at once: past a byte budget the writer
// reads them itself, with the same rows in the same order.
TEST_F(RebuildTest, LargeFilesGiveTheSameRowsInListingOrder) {
  constexpr int kFiles = 24;
  for (int n = 1; n <= kFiles; ++n) {
    char id[16];
    std::snprintf(id, sizeof id, "T-%03d", n);
    const auto path = file(std::string("tasks/") + id + ".md");
    write_file(path, task_text(id, "Task " + std::to_string(n), ""));
    // Every third file is padded to 16 MiB (sparse: no disk space is used).
    if (n % 3 == 0) fs::resize_file(path, 16u << 20);
  }
  auto stats = rebuild();
  EXPECT_EQ(stats.tasks, static_cast<std::uint32_t>(kFiles));
  EXPECT_EQ(stats.errors, 0u);
  EXPECT_EQ(rows("SELECT COUNT(*), MIN(id), MAX(id) FROM tasks"), "24|T-001|T-024");
  EXPECT_EQ(count("SELECT COUNT(*) FROM tasks WHERE rowid != CAST(substr(id, 3) AS INTEGER)"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM files_meta WHERE size_bytes = 16777216"), kFiles / 3);
}

// A failure of the index itself while a file's rows are written (here a
// statement that fails on one task's row) is not taken for that file's: it
// ends the rebuild, and the index keeps what it held.
TEST_F(RebuildTest, AFailureOfTheIndexWhileWritingAFileEndsTheRebuild) {
  write_file(file("tasks/T-001.md"), task_text("T-001", "One"));
  write_file(file("tasks/T-002.md"), task_text("T-002", "Two"));
  rebuild();
  write_file(file("tasks/T-003.md"), task_text("T-003", "Three"));
  exec(
      "CREATE TEMP TRIGGER fail_two BEFORE INSERT ON main.tasks WHEN NEW.id = 'T-002' "
      "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
  auto stats = indexer_->full_reindex(project_);
  ASSERT_FALSE(stats.has_value());
  EXPECT_EQ(stats.error().message(), "index error: disk I/O error");
  EXPECT_EQ(rows("SELECT id FROM tasks ORDER BY id"), "T-001\nT-002");
  EXPECT_EQ(count("SELECT COUNT(*) FROM files_meta WHERE parsed_ok = 0"), 0);
}

TEST_F(RebuildTest, DatabaseFailureLeavesThePreviousIndex) {
  write_file(file("tasks/T-001.md"), task_text("T-001", "One"));
  rebuild();
  // Another connection holds the write lock: the rebuild fails after its
  // busy timeout and nothing changes.
  auto other = schema::open_connection(indexer_->db_path().string());
  ASSERT_TRUE(other.has_value());
  ASSERT_TRUE(other->set_busy_timeout(0).has_value());
  ASSERT_TRUE(other->exec("BEGIN IMMEDIATE").has_value());
  {
    auto conn = indexer_->lock();
    ASSERT_TRUE(conn->db().set_busy_timeout(10).has_value());
  }
  auto stats = indexer_->full_reindex(project_);
  ASSERT_FALSE(stats.has_value());
  EXPECT_EQ(stats.error().message(), "index error: database is locked");
  ASSERT_TRUE(other->exec("ROLLBACK").has_value());
  EXPECT_EQ(rows("SELECT id FROM tasks"), "T-001");
  EXPECT_EQ(count("PRAGMA foreign_keys"), 1);
}

}  // namespace
}  // namespace vostrel::index
