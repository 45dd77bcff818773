// The task operations (create, update, read, delete) and the task JSON view,
// run against a real project folder and its index.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "fs/store.h"
#include "json/schema.h"
#include "ops/ops_fixture.h"
#include "ops/params_hash.h"
#include "ops/runner.h"
#include "ops/task_json.h"
#include "ops/tasks/task_create.h"
#include "ops/tasks/task_delete.h"
#include "ops/tasks/task_read.h"
#include "ops/tasks/task_update.h"
#include "ops/undo_records.h"
#include "parser/reader.h"
#include "project/project.h"
#include "support/files.h"
#include "timestamp/timestamp.h"

namespace vostrel::ops::tasks {
namespace {

namespace fsys = std::filesystem;
using nlohmann::json;

using vostrel::test::read_file;
using vostrel::test::write_file;

// Parses RFC 3339 text into a Timestamp and dereferences the result without a check. It is meant
// only for literal times written in these tests. The tests pass it to ScopedClock to pin the
// current time, or assign its result straight to metadata fields.
timestamp::Timestamp at(std::string_view text) { return *timestamp::parse_rfc3339(text); }

// Adds task helpers on top of ProjectOpsFixture, which supplies root(), ctx(), registry_, run,
// execute, count and settings_path_ as used below. Each helper goes back to the project on disk or
// to the index instead of caching anything. Their values therefore reflect whatever the operation
// under test last saved.
class TaskOps : public ops::testing::ProjectOpsFixture {
 protected:
  // Task files live at root/tasks/<id>.md. The id is joined with ".md" without validation, so a
  // test can build the path for an id the operations themselves would refuse.
  fsys::path task(std::string_view id) const { return root() / "tasks" / (std::string(id) + ".md"); }

  // Runs the named operation through the runner with the second option set to true. In every use
  // here that returns an OperationPreview and leaves files, counter and audit log as they were. A
  // failed run records a failure, prints its message and returns nullopt.
  std::optional<preview::OperationPreview> preview(std::string_view name, json input) {
    auto result = runner::execute_op(ctx(), registry_, name, std::move(input), {std::nullopt, true});
    EXPECT_TRUE(result) << result.error().message();
    if (!result) return std::nullopt;
    // std::get throws std::bad_variant_access if the runner returned the other alternative. A
    // non-preview result therefore surfaces as a test error rather than passing quietly.
    return std::get<preview::OperationPreview>(*result);
  }

  // Reloads the project record from root() on every call, so the number is what the last operation
  // persisted and not a cached copy.
  std::uint64_t task_counter() const {
    auto project = project::Project::load(root());
    EXPECT_TRUE(project);
    return project->record.counters.task;
  }

  // Loads, edits and saves the project record, so the next create numbers from value + 1; 999
  // makes the next id T-1000. Because the helper returns void, an ASSERT failure inside it returns
  // only from the helper.
  void set_task_counter(std::uint64_t value) {
    auto project = project::Project::load(root());
    ASSERT_TRUE(project);
    project->record.counters.task = value;
    ASSERT_TRUE(project->save());
  }

  // Counts rows in the index's tasks table for the given id. 1 means the index lists the task and
  // 0 means it is gone.
  std::int64_t indexed(std::string_view id) {
    return count("SELECT COUNT(*) FROM tasks WHERE id = '" + std::string(id) + "'");
  }
};

// ---------------------------------------------------------------- JSON view

TEST(TaskJsonView, TitleOnlyTaskHasAll23MembersInKeyOrder) {
  auto file = parser::parse_str("---\nid: T-001\ntitle: Buy milk\n---\n", "T-001.md");
  ASSERT_TRUE(file);
  EXPECT_EQ(
      task_metadata_to_json(file->metadata).dump(),
      R"x({"assignees":[],"attachments":[],"checklist":[],"completed_at":null,"created_at":null,"depends_on":[],"description":null,"due":null,"epic":null,"estimated_completion":null,"extra":{},"id":"T-001","order":null,"parent_id":null,"priority":"medium","project":null,"sprint":null,"start_date":null,"status":"todo","story_points":null,"tags":[],"title":"Buy milk","updated_at":null})x");
}

// Covers the typed conversions. Top-level times are re-rendered with a +00:00 offset, plain dates
// stay plain, and checklist and attachment items keep their own time text as written with Z. Keys
// the task schema does not know are collected under extra.
TEST(TaskJsonView, TimesItemsAndUnknownKeys) {
  auto file = parser::parse_str(R"x(---
id: T-002
title: Ship
status: review
priority: high
story_points: 3
parent_id: T-001
due: 2025-03-01
completed_at: 2025-03-01T10:00:00Z
tags:
  - ui
checklist:
  - id: 0190a6b2-7c00-7000-8000-000000000001
    text: open
    done: false
  - id: 0190a6b2-7c00-7000-8000-000000000002
    text: closed
    done: true
    completed_at: 2025-03-01T10:00:00Z
attachments:
  - id: 0190a6b2-7c00-7000-8000-000000000003
    filename: a.txt
    rel_path: attachments/T-002/a.txt
    size_bytes: 4
    added_by: me
    added_at: 2025-03-01T10:00:00Z
created_at: 2025-03-01T09:00:00Z
path: elsewhere
body: 7
---
)x",
                                "T-002.md");
  ASSERT_TRUE(file) << file.error().message();
  json view = task_metadata_to_json(file->metadata);
  // Unknown keys never add top-level members: the view stays at exactly 23 members even with path
  // and body present.
  EXPECT_EQ(view.size(), 23u);
  EXPECT_EQ(view["completed_at"], "2025-03-01T10:00:00+00:00");
  EXPECT_EQ(view["created_at"], "2025-03-01T09:00:00+00:00");
  EXPECT_EQ(view["status"], "review");
  EXPECT_EQ(view["story_points"], 3);
  EXPECT_EQ(view["due"], "2025-03-01");
  EXPECT_EQ(
      view["checklist"].dump(),
      R"x([{"done":false,"id":"0190a6b2-7c00-7000-8000-000000000001","text":"open"},{"completed_at":"2025-03-01T10:00:00Z","done":true,"id":"0190a6b2-7c00-7000-8000-000000000002","text":"closed"}])x");
  EXPECT_EQ(
      view["attachments"].dump(),
      R"x([{"added_at":"2025-03-01T10:00:00Z","added_by":"me","filename":"a.txt","id":"0190a6b2-7c00-7000-8000-000000000003","rel_path":"attachments/T-002/a.txt","size_bytes":4}])x");
  // path and body are not task fields, so they sit in extra with their YAML types, and body stays
  // the integer 7. The next check confirms path is absent at the top level.
  EXPECT_EQ(view["extra"].dump(), R"x({"body":7,"path":"elsewhere"})x");
  EXPECT_FALSE(view.contains("path"));
}

// Sets updated_at directly on the parsed metadata to test rendering alone. A quarter-second
// fraction prints as .250, neither trimmed to .25 nor padded further.
TEST(TaskJsonView, FractionalTimesUseTheFewestExactDigits) {
  auto file = parser::parse_str("---\nid: T-001\ntitle: x\n---\n", "T-001.md");
  ASSERT_TRUE(file);
  file->metadata.updated_at = at("2025-03-01T10:00:00.250Z");
  EXPECT_EQ(task_metadata_to_json(file->metadata)["updated_at"], "2025-03-01T10:00:00.250+00:00");
}

// ------------------------------------------------------------------ schemas

TEST(TaskSchemas, CreateInputRequiresOnlyTheTitleAndPublishesDefaults) {
  // Only title is required. tags, body and assign_me publish defaults, and status is an anyOf of
  // the TaskStatus reference and null, with a null default.
  json schema = TaskCreateOp().input_schema();
  EXPECT_EQ(schema["title"], "TaskCreateInput");
  EXPECT_EQ(schema["required"], json::array({"title"}));
  EXPECT_EQ(schema["properties"]["tags"]["default"], json::array());
  EXPECT_EQ(schema["properties"]["body"]["default"], "");
  EXPECT_EQ(schema["properties"]["assign_me"]["default"], false);
  EXPECT_EQ(schema["properties"]["assign_me"]["description"],
            "When `true`, the running app's identity (from `~/.config/vostrel/settings.json`)\n"
            "is prepended to `assignees`. Pure no-op when no identity is configured.");
  EXPECT_EQ(schema["properties"]["status"].dump(),
            R"x({"anyOf":[{"$ref":"#/$defs/TaskStatus"},{"type":"null"}],"default":null})x");
  EXPECT_EQ(schema["$defs"]["TaskPriority"].dump(),
            R"x({"enum":["low","medium","high","critical"],"type":"string"})x");
  EXPECT_TRUE(schema["$defs"].contains("EntityId"));
  // The create output schema requires exactly id and path, the two keys the create tests find in
  // the result.
  json output = TaskCreateOp().output_schema();
  EXPECT_EQ(output["title"], "TaskCreateOutput");
  EXPECT_EQ(output["required"], json::array({"id", "path"}));
}

// Update requires only id among its 27 properties. extra accepts an object or null. The clear_due
// description states the clear is applied before due, which ClearAndSetPairs checks.
TEST(TaskSchemas, UpdateInputHas27PropertiesWithDefaults) {
  json schema = TaskUpdateOp().input_schema();
  EXPECT_EQ(schema["title"], "TaskUpdateInput");
  EXPECT_EQ(schema["properties"].size(), 27u);
  EXPECT_EQ(schema["required"], json::array({"id"}));
  EXPECT_EQ(schema["properties"]["extra"]["type"], json::array({"object", "null"}));
  EXPECT_EQ(schema["properties"]["assign_me"]["default"], false);
  EXPECT_EQ(schema["properties"]["clear_due"]["description"],
            "When `Some(true)`, clears the `due` field. Evaluated before `due`, so a\n"
            "same-call `due: Some(date)` wins.");
  // task.read is also keyed by id alone. task.delete's output schema is titled AnyValue, even
  // though a successful delete below returns an id and path object.
  EXPECT_EQ(TaskReadOp().input_schema()["required"], json::array({"id"}));
  EXPECT_EQ(TaskDeleteOp().output_schema()["title"], "AnyValue");
}

// ----------------------------------------------------------------- decoding

TEST_F(TaskOps, UndecodableInputsAreSerdeErrorsAndChangeNothing) {
  // Each case pairs an operation with input that cannot be decoded and the exact error text
  // expected. The inputs are null for a struct, an empty array for a one-field struct, an unknown
  // priority variant, an id containing a slash, and null for a boolean flag.
  struct Case {
    const char* op;
    json input;
    const char* message;
  };
  for (const Case& c : {
           Case{"task.create", nullptr,
                "serialization error: invalid type: null, expected struct TaskCreateInput"},
           Case{"task.delete", json::array(),
                "serialization error: invalid length 0, expected struct TaskDeleteInput with 1 element"},
           Case{"task.create",
                {{"title", "x"}, {"priority", "urgent"}},
                "serialization error: unknown variant `urgent`, expected one of `low`, `medium`, "
                "`high`, `critical`"},
           Case{"task.create",
                {{"title", "x"}, {"parent_id", "a/b"}},
                "serialization error: invalid id: id may only contain letters, digits, '-' and '_'"},
           Case{"task.update",
                {{"id", "T-001"}, {"assign_me", nullptr}},
                "serialization error: invalid type: null, expected a boolean"},
       }) {
    // The ASSERT stops the loop at the first input that unexpectedly succeeds and prints that
    // input.
    auto out = run(c.op, c.input);
    ASSERT_FALSE(out) << c.input;
    EXPECT_EQ(out.error().message(), c.message);
  }
  // The counter is still 0 after every failure, so decoding completes before any id is reserved.
  EXPECT_EQ(task_counter(), 0u);
}

TEST_F(TaskOps, RepeatedTitleKeepsTheLastValue) {
  // nlohmann::json::parse keeps the last value when a key repeats, so the operation receives title
  // "second" and writes it.
  auto parsed = json::parse(R"({"title":"first","title":"second"})");
  auto out = run("task.create", parsed);
  ASSERT_TRUE(out) << out.error().message();
  auto file = vostrel::fs::read_task(task("T-001"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->metadata.title, "second");
}

// ------------------------------------------------------------------- create

TEST_F(TaskOps, CreateWithATitleWritesT001Exactly) {
  // The clock is pinned half a second past the minute. The file below shows created_at and
  // updated_at written as 10:00:00Z, without the .500 fraction.
  timestamp::ScopedClock clock([] { return at("2025-03-01T10:00:00.500Z"); });
  std::optional<audit::AuditEntry> entry;
  json input = {{"title", "Write release notes"}};
  // execute runs the operation and also returns the audit entry through the out-parameter. This
  // lets its actor, files_changed, undo data and params hash be compared.
  auto out = execute(TaskCreateOp(), input, entry);
  ASSERT_TRUE(out) << out.error().message();
  const std::string path = task("T-001").string();
  EXPECT_EQ(*out, (json{{"id", "T-001"}, {"path", path}}));
  // Only set fields are written. Status and priority appear with their defaults while empty lists
  // and null fields are left out. The key order is id, title, status, priority, created_at,
  // updated_at.
  EXPECT_EQ(read_file(path), R"x(---
id: T-001
title: Write release notes
status: todo
priority: medium
created_at: 2025-03-01T10:00:00Z
updated_at: 2025-03-01T10:00:00Z
---
)x");
  EXPECT_EQ(task_counter(), 1u);
  EXPECT_EQ(indexed("T-001"), 1);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->op_name, "task.create");
  EXPECT_EQ(entry->actor, "cli");
  EXPECT_EQ(entry->files_changed, std::vector<std::string>{path});
  // The undo record of a create names only the written path, which the create's undo later
  // removes.
  EXPECT_EQ(entry->undo_data, write_undo(UndoCreate{path}));
  EXPECT_EQ(entry->params_hash, audit::params_hash(input));
}

// Even with status done, create leaves completed_at null; CompletionTimeFollowsTheDoneSlug shows
// that update is what stamps it. created_at and updated_at come from one clock reading, so they
// match.
TEST_F(TaskOps, CreateCopiesEveryFieldAndNeverSetsCompletion) {
  auto out = run("task.create", {{"title", "Full"},
                                 {"description", "d"},
                                 {"status", "done"},
                                 {"priority", "critical"},
                                 {"story_points", 5},
                                 {"parent_id", "T-100"},
                                 {"due", "2025-03-01"},
                                 {"start_date", "2025-02-01"},
                                 {"estimated_completion", "2025-02-20"},
                                 {"tags", {"a", "b"}},
                                 {"assignees", {"x"}},
                                 {"depends_on", {"T-9"}},
                                 {"sprint", "SP-1"},
                                 {"epic", "EPIC-1"},
                                 {"body", "Body\n"}});
  ASSERT_TRUE(out) << out.error().message();
  auto file = vostrel::fs::read_task(task("T-001"));
  ASSERT_TRUE(file) << file.error().message();
  json view = task_metadata_to_json(file->metadata);
  EXPECT_EQ(view["status"], "done");
  EXPECT_TRUE(view["completed_at"].is_null());
  EXPECT_EQ(view["priority"], "critical");
  EXPECT_EQ(view["story_points"], 5);
  EXPECT_EQ(view["parent_id"], "T-100");
  EXPECT_EQ(view["estimated_completion"], "2025-02-20");
  EXPECT_EQ(view["tags"], json::array({"a", "b"}));
  EXPECT_EQ(view["sprint"], "SP-1");
  EXPECT_EQ(view["epic"], "EPIC-1");
  EXPECT_EQ(view["created_at"], view["updated_at"]);
  EXPECT_EQ(file->body, "Body\n");
}

// Ids are zero-padded to three digits, as in T-001, but a number beyond that keeps all its digits,
// so the counter at 999 gives T-1000.
TEST_F(TaskOps, NumbersContinuePastThreeDigits) {
  set_task_counter(999);
  auto out = run("task.create", {{"title", "a"}});
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ((*out)["id"], "T-1000");
  EXPECT_TRUE(fsys::exists(task("T-1000")));
}

TEST_F(TaskOps, UnknownStatusFailsBeforeTheCounterMoves) {
  // in-review is not a slug in the project's workflow. It is refused before the counter advances
  // or any file is written, so the counter stays 0 and tasks stays empty.
  auto out = run("task.create", {{"title", "a"}, {"status", "in-review"}});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(),
            "internal error: unknown status `in-review` \u2014 it is not in this project's workflow");
  EXPECT_EQ(task_counter(), 0u);
  EXPECT_TRUE(fsys::is_empty(root() / "tasks"));
  // The built-in workflow accepts exactly its four slugs.
  for (const char* status : {"todo", "in-progress", "blocked", "done"}) {
    // Each accepted slug creates a task and uses one counter value, four in all.
    EXPECT_TRUE(run("task.create", {{"title", "a"}, {"status", status}})) << status;
  }
}

// Counter 3 would give T-004, but a hand-written file already has that name. Both the preview and
// the real run move on to T-005, leave the existing bytes alone, and store 5 as the counter.
TEST_F(TaskOps, CreateNeverReplacesAHandPlacedFile) {
  set_task_counter(3);
  const std::string hand = "---\nid: T-004\ntitle: By hand\n---\nmine\n";
  write_file(task("T-004"), hand);
  auto shown = preview("task.create", {{"title", "next"}});
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->changes.at(0).path, task("T-005").string());
  auto out = run("task.create", {{"title", "next"}});
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ((*out)["id"], "T-005");
  EXPECT_EQ(read_file(task("T-004")), hand);
  EXPECT_EQ(task_counter(), 5u);
}

// Two previews at a pinned clock compare equal and both propose T-001, since a preview does not
// advance the counter. Afterwards project.json, the tasks folder and the audit log are checked to
// be unchanged.
TEST_F(TaskOps, PreviewShowsTheSameIdTwiceAndSavesNothing) {
  timestamp::ScopedClock clock([] { return at("2025-03-01T10:00:00Z"); });
  const std::string record_before = read_file(root() / "project.json");
  auto first = preview("task.create", {{"title", "a"}});
  auto second = preview("task.create", {{"title", "a"}});
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);
  ASSERT_EQ(first->changes.size(), 1u);
  const auto& change = first->changes[0];
  EXPECT_EQ(change.path, task("T-001").string());
  EXPECT_EQ(change.kind, preview::PreviewKind::Create);
  // A Create change has no before text, only the full after text of the new file.
  EXPECT_FALSE(change.before);
  EXPECT_EQ(change.after,
            "---\nid: T-001\ntitle: a\nstatus: todo\npriority: medium\n"
            "created_at: 2025-03-01T10:00:00Z\nupdated_at: 2025-03-01T10:00:00Z\n---\n");
  EXPECT_EQ(read_file(root() / "project.json"), record_before);
  EXPECT_TRUE(fsys::is_empty(root() / "tasks"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 0);
}

// With identity "me" configured, assign_me puts it first when absent, so {"a","b"} becomes
// {"me","a","b"}. It leaves the list as given when the identity is already present, so {"a","me"}
// stays.
TEST_F(TaskOps, AssignMePrependsTheIdentityOnce) {
  write_file(settings_path_, R"({"me":{"id":"me","display_name":"Me"}})");
  struct Case {
    json assignees;
    json expected;
  };
  for (const Case& c : {Case{{"a", "b"}, {"me", "a", "b"}}, Case{{"a", "me"}, {"a", "me"}}}) {
    auto out = run("task.create", {{"title", "t"}, {"assignees", c.assignees}, {"assign_me", true}});
    ASSERT_TRUE(out) << out.error().message();
    // Each case creates a new task with the next id, so the file is located through the path in
    // the operation's output.
    auto file = vostrel::fs::read_task((*out)["path"].get<std::string>());
    ASSERT_TRUE(file);
    EXPECT_EQ(json(file->metadata.assignees), c.expected);
  }
  // A settings file that does not parse changes nothing.
  write_file(settings_path_, "{not json");
  // An unparseable settings file acts as no identity: the create still succeeds and assignees stay
  // {"a"}.
  auto out = run("task.create", {{"title", "t"}, {"assignees", {"a"}}, {"assign_me", true}});
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(json(vostrel::fs::read_task((*out)["path"].get<std::string>())->metadata.assignees),
            json::array({"a"}));
}

// Undoing a create deletes the file, and running the same undo again also succeeds with nothing
// left to remove. The counter stays at 1, so undo never hands the id back.
TEST_F(TaskOps, UndoOfACreationRemovesTheFileAndIsRepeatable) {
  std::optional<audit::AuditEntry> entry;
  ASSERT_TRUE(execute(TaskCreateOp(), {{"title", "a"}}, entry));
  ASSERT_TRUE(entry && entry->undo_data);
  EXPECT_TRUE(TaskCreateOp().undo(ctx(), *entry->undo_data));
  EXPECT_FALSE(fsys::exists(task("T-001")));
  EXPECT_TRUE(TaskCreateOp().undo(ctx(), *entry->undo_data));
  EXPECT_EQ(task_counter(), 1u);
  // A record naming the folder itself never removes it.
  EXPECT_FALSE(TaskCreateOp().undo(ctx(), write_undo(UndoCreate{(root() / "tasks").string()})));
  EXPECT_TRUE(fsys::is_directory(root() / "tasks"));
}

// ------------------------------------------------------------------- delete

TEST_F(TaskOps, DeleteThenUndoRestoresTheBytesAndTheIndexRow) {
  // Creating first makes the counter and index know T-001 before the file is replaced with
  // irregular text.
  ASSERT_TRUE(run("task.create", {{"title", "a"}}));
  // Text the writer would never produce, to prove the restore is byte-exact.
  const std::string original = "---\nid: T-001\ntitle:   a   spaced\n# comment\n---\r\nbody\r\n";
  write_file(task("T-001"), original);
  // The replaced text is indexed explicitly, so the index row matches the file the delete will
  // read.
  ASSERT_TRUE(ctx().indexer.upsert_task_path(ctx().project, task("T-001")));

  // The preview reports a Delete whose before text equals the original bytes, CRLF endings
  // included. The file still exists afterwards.
  auto shown = preview("task.delete", {{"id", "T-001"}});
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->changes.at(0).kind, preview::PreviewKind::Delete);
  EXPECT_EQ(shown->changes.at(0).before, original);
  EXPECT_TRUE(fsys::exists(task("T-001")));

  std::optional<audit::AuditEntry> entry;
  auto out = execute(TaskDeleteOp(), {{"id", "T-001"}}, entry);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out, (json{{"id", "T-001"}, {"path", task("T-001").string()}}));
  EXPECT_FALSE(fsys::exists(task("T-001")));
  EXPECT_EQ(indexed("T-001"), 0);
  ASSERT_TRUE(entry && entry->undo_data);
  // The delete's undo record carries the path and the full prior text, and that is what allows a
  // byte-exact restore.
  EXPECT_EQ(*entry->undo_data, write_undo(UndoDelete{task("T-001").string(), original}));

  // The undo writes the stored bytes back and re-indexes the file, so the tasks row for T-001
  // returns.
  auto undone = TaskDeleteOp().undo(ctx(), *entry->undo_data);
  ASSERT_TRUE(undone) << undone.error().message();
  EXPECT_EQ(read_file(task("T-001")), original);
  EXPECT_EQ(indexed("T-001"), 1);
}

// A copy holding the id of the deleted file is listed in the same step; the
// undo lists the restored file again in its place.
TEST_F(TaskOps, DeleteListsAnotherHolderOfTheIdAndUndoTakesItsPlaceBack) {
  // Two files claim id T-001: T-001.md and a copy whose name contains a space. Both are passed to
  // the indexer.
  const fsys::path copy = root() / "tasks" / "T-001 copy.md";
  write_file(task("T-001"), "---\nid: T-001\ntitle: Original\n---\n");
  write_file(copy, "---\nid: T-001\ntitle: Copy\n---\n");
  ASSERT_TRUE(ctx().indexer.upsert_task_path(ctx().project, task("T-001")));
  ASSERT_TRUE(ctx().indexer.upsert_task_path(ctx().project, copy));
  const std::string path_of_t001 = "SELECT COUNT(*) FROM tasks WHERE id = 'T-001' AND path = ?1";

  std::optional<audit::AuditEntry> entry;
  ASSERT_TRUE(execute(TaskDeleteOp(), {{"id", "T-001"}}, entry));
  // After the delete, the copy holds the T-001 row and no file is marked unparsed, so task.read
  // now returns the copy's title.
  EXPECT_EQ(count(path_of_t001, copy.string()), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM files_meta WHERE parsed_ok = 0"), 0);
  auto shown = run("task.read", {{"id", "T-001"}});
  ASSERT_TRUE(shown) << shown.error().message();
  EXPECT_EQ((*shown)["metadata"]["title"], "Copy");

  ASSERT_TRUE(entry && entry->undo_data);
  ASSERT_TRUE(TaskDeleteOp().undo(ctx(), *entry->undo_data));
  // After the undo, T-001.md holds the row again. The copy is recorded in files_meta with
  // parsed_ok 0 and duplicate_id T-001.
  EXPECT_EQ(count(path_of_t001, task("T-001").string()), 1);
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM files_meta WHERE parsed_ok = 0 AND duplicate_id = 'T-001' AND path = ?1",
            copy.string()),
      1);
}

// Ids are checked before any path is built: "../x" fails on its leading dot and "a/b" on its
// slash. A valid id with no file gives an Fs error that carries the path that would have been
// used.
TEST_F(TaskOps, DeleteRefusesBadIdsAndMissingFiles) {
  struct Case {
    const char* id;
    const char* message;
  };
  const std::string missing = task("T-999").string();
  for (const Case& c : {
           Case{"../x", "internal error: invalid id: id must not start with '.'"},
           Case{"a/b", "internal error: invalid id: id may only contain letters, digits, '-' and '_'"},
       }) {
    auto out = run("task.delete", {{"id", c.id}});
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), c.message);
  }
  auto out = run("task.delete", {{"id", "T-999"}});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().kind(), error::ErrorKind::Fs);
  EXPECT_EQ(out.error().path(), missing);
}

// Each undo record names a path outside the folder its operation manages. The paths are
// project.json directly, a tasks/.. spelling of the same file, a file under docs, and an absolute
// system path. Each undo must fail with "path escapes project root" and leave both real files
// unchanged.
TEST_F(TaskOps, UndoRecordsNamingPathsOutsideTheirFolderAreRefused) {
  const fsys::path outside = root() / "project.json";
  const std::string record_text = read_file(outside);
  const fsys::path victim = root() / "docs" / "keep.md";
  write_file(victim, "keep");
  const TaskDeleteOp del;
  const TaskUpdateOp update;
  const TaskCreateOp create;
  // Holding the ops as Operation pointers lets one loop call undo on three different operation
  // types.
  for (const auto& [op, bytes] : std::vector<std::pair<const Operation*, std::string>>{
           {&del, write_undo(UndoDelete{outside.string(), "evil"})},
           {&update, write_undo(UndoUpdate{(root() / "tasks/../project.json").string(), "evil"})},
           {&create, write_undo(UndoCreate{victim.string()})},
           {&create, write_undo(UndoCreate{"/etc/hostname"})},
       }) {
    auto undone = op->undo(ctx(), bytes);
    ASSERT_FALSE(undone) << op->name();
    EXPECT_NE(undone.error().message().find("path escapes project root"), std::string::npos)
        << undone.error().message();
  }
  EXPECT_EQ(read_file(outside), record_text);
  EXPECT_EQ(read_file(victim), "keep");
}

// ------------------------------------------------------------------- update

TEST_F(TaskOps, UpdateWithOnlyTheIdStampsRewritesAndAudits) {
  timestamp::ScopedClock created([] { return at("2025-03-01T10:00:00Z"); });
  ASSERT_TRUE(run("task.create", {{"title", "a"}}));
  const std::string before = read_file(task("T-001"));
  // While both ScopedClock objects are alive, the later one supplies the time. So updated_at takes
  // the second reading and created_at keeps the first.
  timestamp::ScopedClock later([] { return at("2025-03-02T08:00:00Z"); });
  std::optional<audit::AuditEntry> entry;
  // An update carrying only the id changes no field, yet it rewrites the file with a new
  // updated_at and records an audit entry.
  auto out = execute(TaskUpdateOp(), {{"id", "T-001"}}, entry);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out, (json{{"id", "T-001"}, {"path", task("T-001").string()}}));
  EXPECT_EQ(read_file(task("T-001")),
            "---\nid: T-001\ntitle: a\nstatus: todo\npriority: medium\n"
            "created_at: 2025-03-01T10:00:00Z\nupdated_at: 2025-03-02T08:00:00Z\n---\n");
  ASSERT_TRUE(entry && entry->undo_data);
  EXPECT_EQ(entry->op_name, "task.update");
  // The update's undo record holds the whole prior text of the file.
  EXPECT_EQ(*entry->undo_data, write_undo(UndoUpdate{task("T-001").string(), before}));

  // The undo writes the prior text back and leaves the index as it was.
  ASSERT_TRUE(TaskUpdateOp().undo(ctx(), *entry->undo_data));
  EXPECT_EQ(read_file(task("T-001")), before);
}

TEST_F(TaskOps, ClearAndSetPairs) {
  // Every case updates the same T-001 in turn, so each starts from what earlier cases left. A
  // clear flag on its own nulls its field, a value for the same field in the same call wins, and
  // clear_due false or a null clear changes nothing.
  ASSERT_TRUE(run("task.create", {{"title", "a"},
                                  {"due", "2025-01-01"},
                                  {"description", "d"},
                                  {"story_points", 2},
                                  {"sprint", "S"},
                                  {"epic", "E"}}));
  struct Case {
    json change;
    const char* field;
    json expected;
  };
  for (const Case& c : {
           Case{{{"clear_due", false}}, "due", "2025-01-01"},
           Case{{{"clear_due", true}, {"due", "2025-03-01"}}, "due", "2025-03-01"},
           Case{{{"clear_due", true}}, "due", nullptr},
           Case{{{"clear_description", true}}, "description", nullptr},
           Case{{{"clear_story_points", true}, {"story_points", 8}}, "story_points", 8},
           Case{{{"clear_parent_id", true}, {"parent_id", "T-7"}}, "parent_id", "T-7"},
           Case{{{"clear_parent_id", true}}, "parent_id", nullptr},
           Case{{{"clear_start_date", true}, {"start_date", "2025-01-02"}}, "start_date", "2025-01-02"},
           Case{{{"clear_estimated_completion", nullptr}, {"estimated_completion", "2025-05-05"}},
                "estimated_completion",
                "2025-05-05"},
           Case{{{"clear_sprint", true}}, "sprint", nullptr},
           Case{{{"clear_epic", true}, {"epic", "E2"}}, "epic", "E2"},
           Case{{{"tags", json::array()}}, "tags", json::array()},
           Case{{{"order", "a0"}}, "order", "a0"},
       }) {
    json input = c.change;
    input["id"] = "T-001";
    // The input holds only the case's fields plus id, so fields a case does not name keep their
    // earlier values.
    ASSERT_TRUE(run("task.update", input)) << input;
    auto read = run("task.read", {{"id", "T-001"}});
    ASSERT_TRUE(read);
    EXPECT_EQ((*read)["metadata"][c.field], c.expected) << input;
  }
}

// completed_at is stamped at the first move to done. Setting done again at a later clock keeps
// that first time, as does a title edit. Moving to in-progress clears it, and blocked keeps it
// null.
TEST_F(TaskOps, CompletionTimeFollowsTheDoneSlug) {
  timestamp::ScopedClock first([] { return at("2025-03-01T10:00:00Z"); });
  ASSERT_TRUE(run("task.create", {{"title", "a"}}));
  // Reads T-001 afresh on each call, so every check sees the file as last written.
  auto completed = [&]() { return (*run("task.read", {{"id", "T-001"}}))["metadata"]["completed_at"]; };
  ASSERT_TRUE(run("task.update", {{"id", "T-001"}, {"status", "done"}}));
  EXPECT_EQ(completed(), "2025-03-01T10:00:00+00:00");
  timestamp::ScopedClock second([] { return at("2025-03-05T10:00:00Z"); });
  ASSERT_TRUE(run("task.update", {{"id", "T-001"}, {"status", "done"}}));
  EXPECT_EQ(completed(), "2025-03-01T10:00:00+00:00");
  ASSERT_TRUE(run("task.update", {{"id", "T-001"}, {"title", "b"}}));
  EXPECT_EQ(completed(), "2025-03-01T10:00:00+00:00");
  ASSERT_TRUE(run("task.update", {{"id", "T-001"}, {"status", "in-progress"}}));
  EXPECT_TRUE(completed().is_null());
  ASSERT_TRUE(run("task.update", {{"id", "T-001"}, {"status", "blocked"}}));
  EXPECT_TRUE(completed().is_null());
}

TEST_F(TaskOps, StatusIsCheckedBeforeTheIdAndBeforeAnyRead) {
  // The unknown status is reported even though the id is invalid, which shows status is validated
  // first. A valid id with no file then gives an Fs error.
  auto out = run("task.update", {{"id", "../nope"}, {"status", "wat"}});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(),
            "internal error: unknown status `wat` \u2014 it is not in this project's workflow");
  out = run("task.update", {{"id", "T-404"}});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().kind(), error::ErrorKind::Fs);
}

TEST_F(TaskOps, AssignMeAndExtraMerge) {
  write_file(settings_path_, R"({"me":{"id":"me","display_name":"Me"}})");
  ASSERT_TRUE(run("task.create", {{"title", "a"}}));
  // Rewriting the file by hand adds keep and drop as keys that end up in extra. The update's extra
  // patch merges into them: null removes drop, null for absent is ignored, and new is added.
  write_file(task("T-001"), "---\nid: T-001\ntitle: a\nkeep: 1\ndrop: x\n---\n");
  ASSERT_TRUE(run("task.update", {{"id", "T-001"},
                                  {"assignees", {"bob"}},
                                  {"assign_me", true},
                                  {"extra", {{"drop", nullptr}, {"absent", nullptr}, {"new", 1}}}}));
  auto meta = (*run("task.read", {{"id", "T-001"}}))["metadata"];
  // assign_me puts "me" ahead of the given {"bob"}. The next call already lists "me", so its order
  // {"bob","me"} is kept.
  EXPECT_EQ(meta["assignees"], json::array({"me", "bob"}));
  EXPECT_EQ(meta["extra"], (json{{"keep", 1}, {"new", 1}}));
  ASSERT_TRUE(run("task.update", {{"id", "T-001"}, {"assignees", {"bob", "me"}}, {"assign_me", true}}));
  EXPECT_EQ((*run("task.read", {{"id", "T-001"}}))["metadata"]["assignees"], json::array({"bob", "me"}));
}

// T-001.md actually holds id T-002. The update compares the file's id with the requested one and
// fails before writing either file.
TEST_F(TaskOps, UpdateNeverWritesAFileHoldingAnotherId) {
  const std::string other = "---\nid: T-002\ntitle: The real T-002\n---\nuntouched\n";
  const std::string misnamed = "---\nid: T-002\ntitle: Misnamed\n---\n";
  write_file(task("T-001"), misnamed);
  write_file(task("T-002"), other);
  auto out = run("task.update", {{"id", "T-001"}, {"title", "Renamed"}});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(),
            "filesystem error at " + task("T-001").string() + ": holds id T-002, not T-001");
  EXPECT_EQ(read_file(task("T-002")), other);
  EXPECT_EQ(read_file(task("T-001")), misnamed);
}

// A 0xFF byte is not valid UTF-8. Both the preview and the real update fail with Fs errors naming
// the file. No audit entry is produced and the bytes stay as they were.
TEST_F(TaskOps, InvalidUtf8IsRefusedByUpdateAndItsPreviewAndNothingIsWritten) {
  const std::string bytes = "---\nid: T-001\ntitle: a\n---\nbad \xff byte\n";
  write_file(task("T-001"), bytes);
  auto shown = runner::execute_op(ctx(), registry_, "task.update", {{"id", "T-001"}}, {std::nullopt, true});
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error().kind(), error::ErrorKind::Fs);

  std::optional<audit::AuditEntry> entry;
  auto out = execute(TaskUpdateOp(), {{"id", "T-001"}, {"title", "b"}}, entry);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().kind(), error::ErrorKind::Fs);
  EXPECT_EQ(out.error().path(), task("T-001").string());
  EXPECT_FALSE(entry);
  EXPECT_EQ(read_file(task("T-001")), bytes);
}

// The preview's after text carries the new title and an updated_at from the pinned clock, which
// here equals created_at. The file itself is left unchanged.
TEST_F(TaskOps, UpdatePreviewShowsBeforeAndAfterAndWritesNothing) {
  timestamp::ScopedClock clock([] { return at("2025-03-01T10:00:00Z"); });
  ASSERT_TRUE(run("task.create", {{"title", "a"}}));
  const std::string before = read_file(task("T-001"));
  auto shown = preview("task.update", {{"id", "T-001"}, {"title", "b"}});
  ASSERT_TRUE(shown);
  ASSERT_EQ(shown->changes.size(), 1u);
  EXPECT_EQ(shown->changes[0].kind, preview::PreviewKind::Update);
  EXPECT_EQ(shown->changes[0].before, before);
  EXPECT_EQ(shown->changes[0].after,
            "---\nid: T-001\ntitle: b\nstatus: todo\npriority: medium\n"
            "created_at: 2025-03-01T10:00:00Z\nupdated_at: 2025-03-01T10:00:00Z\n---\n");
  EXPECT_EQ(read_file(task("T-001")), before);
}

// --------------------------------------------------------------------- read

TEST_F(TaskOps, ReadGivesTheViewPathBodyAndStatusSince) {
  timestamp::ScopedClock created([] { return at("2025-03-01T10:00:00Z"); });
  ASSERT_TRUE(run("task.create", {{"title", "a"}, {"body", "Hello\n"}}));
  timestamp::ScopedClock later([] { return at("2025-03-01T10:01:40Z"); });
  auto out = run("task.read", {{"id", "T-001"}});
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ((*out)["kind"], "task");
  EXPECT_EQ((*out)["path"], task("T-001").string());
  EXPECT_EQ((*out)["body"], "Hello\n");
  EXPECT_EQ((*out)["metadata"]["title"], "a");
  EXPECT_EQ((*out)["seconds_in_status"], 100);
  EXPECT_TRUE((*out)["status_since"].is_string());
  std::vector<std::string> keys;
  for (const auto& [key, value] : out->items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"body", "kind", "metadata", "path", "seconds_in_status",
                                            "status_since"}));
}

// A hand-written file has no status history, so status_since falls back to its created_at, and
// seconds_in_status comes out 0 for it. With no created_at either, status_since is the pinned
// clock time and the seconds are 0.
TEST_F(TaskOps, ReadOfAHandWrittenFileFallsBackToItsTimes) {
  write_file(task("T-001"), "---\nid: T-001\ntitle: a\ncreated_at: 2030-01-01T00:00:00Z\n---\n");
  auto out = run("task.read", {{"id", "T-001"}});
  ASSERT_TRUE(out);
  EXPECT_EQ((*out)["status_since"], "2030-01-01T00:00:00+00:00");
  EXPECT_EQ((*out)["seconds_in_status"], 0);

  write_file(task("T-002"), "---\nid: T-002\ntitle: b\n---\n");
  timestamp::ScopedClock clock([] { return at("2025-03-01T10:00:00Z"); });
  out = run("task.read", {{"id", "T-002"}});
  ASSERT_TRUE(out);
  EXPECT_EQ((*out)["status_since"], "2025-03-01T10:00:00+00:00");
  EXPECT_EQ((*out)["seconds_in_status"], 0);
}

// Each failure has its own kind. A missing file is Fs, a leading-dot id fails id validation with
// an internal error, and a file without front matter is a Parse error.
TEST_F(TaskOps, ReadErrorsByKind) {
  auto missing = run("task.read", {{"id", "T-404"}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), error::ErrorKind::Fs);
  auto bad = run("task.read", {{"id", ".hidden"}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "internal error: invalid id: id must not start with '.'");
  write_file(task("T-003"), "no front matter");
  auto malformed = run("task.read", {{"id", "T-003"}});
  ASSERT_FALSE(malformed);
  EXPECT_EQ(malformed.error().kind(), error::ErrorKind::Parse);
}

}  // namespace
}  // namespace vostrel::ops::tasks
