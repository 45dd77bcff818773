/*
 * Tests field_history, status_since, list_for_path, FieldHistory and diff_metadata against audit
 * entries inserted straight into the context's index database. Fixture helpers stamp each entry
 * from a second count and give it a serial id, so entry order and ids are predictable. An update
 * entry's undo record holds the task text as it was before that update. The tests parse a current
 * text and check the reconstructed changes, newest first, each comparing an update's before-text
 * with the next newer state. Other cases cover fallbacks to front-matter times, unreadable
 * records, exact path matching, the window of the newest 1000 entries, and loading undo records
 * lazily.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "ops/audit.h"
#include "ops/history.h"
#include "ops/test_context.h"
#include "ops/undo_records.h"
#include "parser/reader.h"
#include "timestamp/timestamp.h"

namespace vostrel::ops::history {
namespace {

using parser::task::TaskMetadata;

// A task file text with the given front-matter lines after id and title.
std::string task_text(std::string_view lines, std::string_view title = "Task") {
  return "---\nid: T_1\ntitle: " + std::string(title) + "\n" + std::string(lines) + "---\nbody\n";
}

// A parse failure is reported without stopping the test, which then goes on with a default
// timestamp.
timestamp::Timestamp at(std::string_view text) {
  auto t = timestamp::parse_rfc3339(text);
  EXPECT_TRUE(t) << text;
  return t.value_or(timestamp::Timestamp{});
}

class History : public testing::ContextFixture {
 protected:
  void SetUp() override {
    ContextFixture::SetUp();
    // Helpers target path_ by default, and a test may reassign it to walk a second file.
    path_ = (dir_.path() / "tasks" / "T_1.md").string();
  }

  // Adds an entry stamped at 2024-01-01T00:00:{second}+00:00.
  void add(std::string op, int second, std::optional<std::string> undo,
           std::optional<std::string> path = std::nullopt) {
    char stamp[40];
    // The second count is split into minutes and seconds, so 75 gives "00:01:15". The largest
    // count used here, 1099, gives "00:18:19".
    std::snprintf(stamp, sizeof stamp, "2024-01-01T00:%02d:%02d+00:00", second / 60, second % 60);
    char id[16];
    // Ids run "id-00001", "id-00002" and so on in insertion order, which is what the audit_id
    // checks compare against.
    std::snprintf(id, sizeof id, "id-%05d", ++serial_);
    // Every entry has actor "cli" and params hash "h", and touches exactly one file: the given
    // path or else path_.
    audit::AuditEntry e{id, std::move(op), "cli", "h", stamp, {path.value_or(path_)}, std::move(undo)};
    auto conn = ctx().indexer.lock();
    ASSERT_TRUE(conn);
    ASSERT_TRUE(audit::insert_audit(conn->db(), e));
  }

  void add_update(int second, std::string_view before_lines, std::optional<std::string> path = std::nullopt) {
    // The undo record stores the task text before the update, built from before_lines with the
    // default title.
    add("task.update", second, write_undo(UndoUpdate{path.value_or(path_), task_text(before_lines)}), path);
  }

  TaskMetadata current(std::string_view lines, std::string_view title = "Task") {
    auto parsed = parser::parse_str(task_text(lines, title), path_);
    EXPECT_TRUE(parsed) << parsed.error().message();
    return parsed.value().metadata;
  }

  // On error the failure is recorded and an empty list is returned, so later expectations still
  // run.
  std::vector<FieldChange> history(const TaskMetadata& now) {
    auto changes = field_history(ctx(), now, path_);
    EXPECT_TRUE(changes) << changes.error().message();
    return changes.value_or(std::vector<FieldChange>{});
  }

  timestamp::Timestamp since(const TaskMetadata& now) {
    auto t = status_since(ctx(), now, path_);
    EXPECT_TRUE(t) << t.error().message();
    return t.value_or(timestamp::Timestamp{});
  }

  // Entries carrying these 64 KiB undo bytes make a test fail if their undo is loaded after
  // refuse_large_values, as the failing change(2) below shows.
  const std::string large_undo_ = std::string(64 * 1024, 'u');
  std::string path_;
  int serial_ = 0;
};

const timestamp::Timestamp kNow =
    timestamp::Timestamp(std::chrono::sys_days(std::chrono::year(2030) / 1 / 1));

// With no entries the history is empty, and status_since prefers created_at, then updated_at, then
// the clock's current time.
TEST_F(History, WithoutEntriesFallsBackToTheFileTimes) {
  timestamp::ScopedClock clock([] { return kNow; });
  EXPECT_TRUE(history(current("status: todo\n")).empty());
  EXPECT_EQ(since(current("created_at: 2024-02-01T10:00:00Z\nupdated_at: 2024-03-01T10:00:00Z\n")),
            at("2024-02-01T10:00:00Z"));
  EXPECT_EQ(since(current("updated_at: 2024-03-01T10:00:00Z\n")), at("2024-03-01T10:00:00Z"));
  EXPECT_EQ(since(current("")), kNow);
}

TEST_F(History, UnchangedStatusDatesFromTheCreationEntry) {
  add("task.create", 1, write_undo(UndoCreate{path_}));
  add_update(2, "status: todo\npriority: low\n");
  add("checklist.toggle", 3, std::string("not a record"));
  add_update(4, "status: todo\npriority: high\n");
  EXPECT_EQ(since(current("status: todo\ncreated_at: 2020-01-01T00:00:00Z\n")),
            at("2024-01-01T00:00:01+00:00"));
}

TEST_F(History, WithoutACreationEntryTheFilesCreatedAtCounts) {
  add_update(2, "status: todo\npriority: low\n");
  EXPECT_EQ(since(current("status: todo\ncreated_at: 2020-01-01T00:00:00Z\n")), at("2020-01-01T00:00:00Z"));
}

TEST_F(History, StatusSinceIsTheNewestChangeIntoTheCurrentStatus) {
  add("task.create", 1, std::nullopt);
  add_update(2, "status: todo\n");         // todo -> in-progress
  add_update(3, "status: in-progress\n");  // in-progress -> todo
  add_update(4, "status: todo\ntitle2: x\n");
  EXPECT_EQ(since(current("status: todo\n")), at("2024-01-01T00:00:03+00:00"));
}

// Update 2 is compared with update 3's before-text, so only story_points differs. Update 1 is
// compared with update 2's before-text; tags count as changed because their order differs.
TEST_F(History, ReportsEachUpdateNewestFirstWithSortedFields) {
  add_update(1, "status: todo\ndescription: old text\ntags: [a, b]\n");
  add_update(2, "status: in-progress\ntags: [b, a]\n");
  // Only fields outside the comparison differ: no change, but it still moves on.
  add_update(3, "status: in-progress\ntags: [b, a]\nstory_points: 3\nepic: E-1\nunknown_key: 1\n");
  auto changes =
      history(current("status: in-progress\ntags: [b, a]\nstory_points: 3\nepic: E-2\nunknown_key: 2\n"));
  ASSERT_EQ(changes.size(), 2u);

  EXPECT_EQ(changes[0].audit_id, "id-00002");
  EXPECT_EQ(changes[0].op_name, "task.update");
  EXPECT_EQ(changes[0].actor, "cli");
  EXPECT_EQ(changes[0].timestamp, "2024-01-01T00:00:02+00:00");
  EXPECT_EQ(changes[0].fields_changed, std::vector<std::string>{"story_points"});
  EXPECT_EQ(changes[0].diffs.dump(), R"x({"story_points":{"from":null,"to":3}})x");

  EXPECT_EQ(changes[1].audit_id, "id-00001");
  EXPECT_EQ(changes[1].fields_changed, (std::vector<std::string>{"description", "status", "tags"}));
  EXPECT_EQ(changes[1].diffs.dump(), R"x({"description":{"from":"old text","to":null},)x"
                                     R"x("status":{"from":"todo","to":"in-progress"},)x"
                                     R"x("tags":{"from":["a","b"],"to":["b","a"]}})x");
}

// Entry 2 cannot be read and entry 3 has no front matter, so both are skipped. Update 1 is then
// compared directly with update 4's before-text.
TEST_F(History, CorruptUpdateFoldsIntoTheNextOlderReadableOne) {
  add_update(1, "status: todo\npriority: low\n");
  add("task.update", 2, std::string("{\"path\":"));  // unreadable record
  add("task.update", 3, write_undo(UndoUpdate{path_, "no front matter"}));
  add_update(4, "status: blocked\npriority: high\n");
  auto changes = history(current("status: done\npriority: high\n"));
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].audit_id, "id-00004");
  EXPECT_EQ(changes[0].diffs.dump(), R"x({"status":{"from":"blocked","to":"done"}})x");
  EXPECT_EQ(changes[1].audit_id, "id-00001");
  EXPECT_EQ(changes[1].diffs.dump(),
            R"x({"priority":{"from":"low","to":"high"},"status":{"from":"todo","to":"blocked"}})x");
}

// Paths differing only by case, by a character in place of '_', by a suffix or by a longer name
// must not match. Status therefore falls back to created_at.
TEST_F(History, OnlyEntriesOfExactlyThisFileCount) {
  const std::string tasks = (dir_.path() / "tasks").string();
  add_update(1, "status: todo\n", tasks + "/TX1.md");  // '_' is no wildcard
  add_update(2, "status: todo\n", tasks + "/t_1.md");  // LIKE ignores case
  add_update(3, "status: todo\n", tasks + "/T_1.md.bak");
  add("task.create", 4, std::nullopt, tasks + "/T_10.md");
  auto now = current("status: done\ncreated_at: 2020-01-01T00:00:00Z\n");
  EXPECT_TRUE(history(now).empty());
  EXPECT_EQ(since(now), at("2020-01-01T00:00:00Z"));
  auto listed = list_for_path(ctx().indexer, path_);
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->empty());
}

// The 1000 newer toggle entries push the creation entry and the update out of the window. Without
// them the answer would be second 2 rather than created_at.
TEST_F(History, OnlyTheNewest1000EntriesAreConsidered) {
  add("task.create", 1, std::nullopt);
  add_update(2, "status: todo\n");
  for (int i = 0; i < 1000; ++i) add("checklist.toggle", 100 + i, std::nullopt);
  EXPECT_EQ(since(current("status: done\ncreated_at: 2020-01-01T00:00:00Z\n")), at("2020-01-01T00:00:00Z"));
}

// Undo records are loaded only for the updates a walk reaches: never for
// another operation's entry, a creation entry, or an update past the answer.
TEST_F(History, StatusSinceLoadsOnlyTheUndoRecordsOfTheUpdatesItReaches) {
  add("task.update", 1, large_undo_);
  add_update(2, "status: todo\n");
  add("task.attachment_remove", 3, large_undo_);
  const std::string unchanged = (dir_.path() / "tasks" / "T_2.md").string();
  add("task.create", 4, large_undo_, unchanged);
  add_update(5, "status: todo\n", unchanged);
  add("comment.add", 6, large_undo_, unchanged);
  testing::refuse_large_values(ctx().indexer);
  EXPECT_EQ(since(current("status: done\n")), at("2024-01-01T00:00:02+00:00"));
  path_ = unchanged;
  EXPECT_EQ(since(current("status: todo\n")), at("2024-01-01T00:00:04+00:00"));
}

TEST_F(History, AChangeLoadsTheUndoRecordOfItsUpdateOnlyWhenAskedFor) {
  add("task.update", 1, large_undo_);
  add_update(2, "status: todo\n");
  add("comment.add", 3, large_undo_);
  testing::refuse_large_values(ctx().indexer);
  // The three entries come newest first: change(0) is the comment entry, change(1) is update 2 and
  // change(2) is update 1.
  auto history = FieldHistory::load(ctx(), current("status: done\n"), path_);
  ASSERT_TRUE(history) << history.error().message();
  ASSERT_EQ(history->size(), 3u);
  auto comment = history->change(0);
  ASSERT_TRUE(comment) << comment.error().message();
  EXPECT_EQ(*comment, nullptr);
  auto update = history->change(1);
  ASSERT_TRUE(update) << update.error().message();
  ASSERT_NE(*update, nullptr);
  EXPECT_EQ((*update)->diffs.dump(), R"x({"status":{"from":"todo","to":"done"}})x");
  // The oldest update's record is loaded now, when its change is asked for.
  EXPECT_FALSE(history->change(2));
}

TEST(DiffMetadata, ComparesExactlyTheThirteenFields) {
  auto parse = [](std::string_view lines) {
    auto parsed = parser::parse_str(task_text(lines), "/p/tasks/T_1.md");
    EXPECT_TRUE(parsed) << parsed.error().message();
    return parsed.value().metadata;
  };
  auto before = parse(
      "order: a\nepic: E-1\ncompleted_at: 2024-01-01T00:00:00Z\nproject: P\nx_key: 1\n"
      "updated_at: 2024-01-01T00:00:00Z\n");
  auto after = parse(
      "order: b\nepic: E-2\ncompleted_at: 2024-02-01T00:00:00Z\nproject: Q\nx_key: 2\n"
      "updated_at: 2024-02-01T00:00:00Z\n");
  EXPECT_EQ(diff_metadata(before, after), nlohmann::json::object());

  auto full = parse(
      "description: d\nstatus: done\npriority: critical\nstory_points: 5\nparent_id: T-9\n"
      "due: 2024-05-01\nstart_date: 2024-04-01\nestimated_completion: 2024-06-01\n"
      "tags: [t]\nassignees: [me]\ndepends_on: [T-2]\nsprint: SP-1\n");
  auto empty = parse("");
  EXPECT_EQ(diff_metadata(empty, full).dump(),
            R"x({"assignees":{"from":[],"to":["me"]},"depends_on":{"from":[],"to":["T-2"]},)x"
            R"x("description":{"from":null,"to":"d"},"due":{"from":null,"to":"2024-05-01"},)x"
            R"x("estimated_completion":{"from":null,"to":"2024-06-01"},)x"
            R"x("parent_id":{"from":null,"to":"T-9"},"priority":{"from":"medium","to":"critical"},)x"
            R"x("sprint":{"from":null,"to":"SP-1"},"start_date":{"from":null,"to":"2024-04-01"},)x"
            R"x("status":{"from":"todo","to":"done"},"story_points":{"from":null,"to":5},)x"
            R"x("tags":{"from":[],"to":["t"]}})x");
  auto retitled = empty;
  retitled.title = "Other";
  EXPECT_EQ(diff_metadata(empty, retitled).dump(), R"x({"title":{"from":"Task","to":"Other"}})x");
}

}  // namespace
}  // namespace vostrel::ops::history
