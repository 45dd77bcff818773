// The checklist operations against a real task file and its index rows.
#include <string>
#include <vector>

#include "extras_fixture.h"
#include "fs/store.h"
#include "json/schema.h"
#include "ops/undo_records.h"
#include "uuid/uuid.h"

namespace vostrel::ops::tasks::testing {
namespace {

// The starting task has no checklist key at all, and its updated_at is the value each change below
// replaces with the clock's time.
const std::string kTask =
    "---\nid: T-001\ntitle: Ship\nstatus: todo\npriority: medium\n"
    "created_at: 2025-03-01T10:00:00Z\nupdated_at: 2025-03-01T10:00:00Z\n---\nBody\n";

// These two item ids differ only in their last hex digit, so a match on the wrong item shows up at
// once; the other text forms of kA used below must resolve to this exact value.
const std::string kA = "0190a6b2-7c00-7000-8000-00000000000a";
const std::string kB = "0190a6b2-7c00-7000-8000-00000000000b";

// A task with two items: A open, B done.
std::string two_items() {
  // B carries a completed_at and A does not, so the toggle cases can tell a kept time from a newly
  // stamped one. Failing tests compare the file with this same text, so it must stay
  // byte-identical to what was written.
  return "---\nid: T-001\ntitle: Ship\nstatus: todo\npriority: medium\nchecklist:\n"
         "  - id: " +
         kA +
         "\n    text: open\n    done: false\n"
         "  - id: " +
         kB +
         "\n    text: closed\n    done: true\n"
         "    completed_at: 2025-03-01T09:00:00Z\n"
         "created_at: 2025-03-01T10:00:00Z\nupdated_at: 2025-03-01T10:00:00Z\n---\nBody\n";
}

// Gives two views of T-001's checklist in one JSON shape, so the index rows can be compared with
// the file on disk after each operation.
class ChecklistOps : public ExtrasTest {
 protected:
  // The index's checklist rows of T-001 as JSON items, in position order.
  json indexed_items() {
    // EXPECT is used here rather than ASSERT because gtest's ASSERT macros only work in functions
    // that return void, and this one returns json.
    auto conn = ctx().indexer.lock();
    EXPECT_TRUE(conn);
    auto stmt = conn->db().prepare(
        "SELECT item_id, text, done, completed_at FROM task_checklist WHERE task_id = 'T-001' "
        "ORDER BY position");
    EXPECT_TRUE(stmt);
    json rows = json::array();
    // The dereferenced step result is true while a row is ready, so the loop ends after the last
    // row in position order.
    while (*stmt->step()) {
      json row = {
          {"id", stmt->column_text(0)}, {"text", stmt->column_text(1)}, {"done", stmt->column_int64(2) != 0}};
      // An empty completed_at column means the item has no time. file_items leaves the key out in
      // that case too, so the two views compare equal.
      if (!stmt->column_text(3).empty()) row["completed_at"] = stmt->column_text(3);
      rows.push_back(row);
    }
    return rows;
  }

  // The checklist of the file on disk in the same form (whole-second times).
  json file_items() {
    auto file = fs::read_task(task("T-001"));
    EXPECT_TRUE(file) << file.error().message();
    json items = json::array();
    for (const auto& item : file->metadata.checklist) {
      json row = {{"id", uuid::to_string(item.id)}, {"text", item.text}, {"done", item.done}};
      // format_file writes whole seconds, so the 08:00:00.250 clock below shows up as 08:00:00Z in
      // both the file and this view.
      if (item.completed_at) row["completed_at"] = timestamp::format_file(*item.completed_at);
      items.push_back(row);
    }
    return items;
  }
};

TEST_F(ChecklistOps, AddUpdateToggleDeleteRewriteTheFileExactlyAndUndoRestoresIt) {
  put_task("T-001", kTask);
  // The quarter second in the clock shows that both updated_at and completed_at are stored without
  // the fraction.
  timestamp::ScopedClock clock([] { return at("2025-03-02T08:00:00.250Z"); });

  std::optional<audit::AuditEntry> entry;
  auto added = execute("checklist.add", {{"task_id", "T-001"}, {"text", "first"}}, entry);
  ASSERT_TRUE(added) << added.error().message();
  // The new item's id is generated, so it is read back from the result and spliced into the
  // expected file texts.
  const std::string id = (*added)["item"]["id"];
  const std::string path = task("T-001").string();
  // json object equality ignores key order, so this expectation holds whatever order the operation
  // builds its result in.
  EXPECT_EQ(*added, (json{{"item", {{"done", false}, {"id", id}, {"text", "first"}}},
                          {"path", path},
                          {"task_id", "T-001"}}));
  const std::string after_add =
      "---\nid: T-001\ntitle: Ship\nstatus: todo\npriority: medium\nchecklist:\n"
      "  - id: " +
      id +
      "\n    text: first\n    done: false\n"
      "created_at: 2025-03-01T10:00:00Z\nupdated_at: 2025-03-02T08:00:00Z\n---\nBody\n";
  EXPECT_EQ(read_file(task("T-001")), after_add);
  ASSERT_TRUE(entry && entry->undo_data);
  EXPECT_EQ(entry->op_name, "checklist.add");
  EXPECT_EQ(entry->files_changed, std::vector<std::string>{path});
  // An add's undo record holds the path and the whole file text read before the change, which here
  // is kTask.
  EXPECT_EQ(*entry->undo_data, write_undo(UndoUpdate{path, kTask}));
  EXPECT_EQ(indexed_items(), file_items());

  auto updated =
      execute("checklist.update", {{"task_id", "T-001"}, {"item_id", id}, {"text", "renamed"}}, entry);
  ASSERT_TRUE(updated) << updated.error().message();
  EXPECT_EQ(*updated, (json{{"item_id", id}, {"path", path}, {"task_id", "T-001"}}));
  EXPECT_EQ(indexed_items(), file_items());
  // Each record captures the text just before its own change, so the update's record holds
  // after_add and not kTask.
  EXPECT_EQ(*entry->undo_data, write_undo(UndoUpdate{path, after_add}));
  const std::string after_update = read_file(task("T-001"));

  auto toggled = execute("checklist.toggle", {{"task_id", "T-001"}, {"item_id", id}}, entry);
  ASSERT_TRUE(toggled) << toggled.error().message();
  EXPECT_EQ(*toggled, (json{{"done", true}, {"item_id", id}, {"path", path}, {"task_id", "T-001"}}));
  EXPECT_EQ(read_file(task("T-001")),
            "---\nid: T-001\ntitle: Ship\nstatus: todo\npriority: medium\nchecklist:\n"
            "  - id: " +
                id +
                "\n    text: renamed\n    done: true\n"
                "    completed_at: 2025-03-02T08:00:00Z\n"
                "created_at: 2025-03-01T10:00:00Z\nupdated_at: 2025-03-02T08:00:00Z\n---\nBody\n");
  EXPECT_EQ(indexed_items(), file_items());
  // after_toggle is the text that delete reads, so it is what delete's undo record writes back.
  const std::string after_toggle = read_file(task("T-001"));

  auto deleted = execute("checklist.delete", {{"task_id", "T-001"}, {"item_id", id}}, entry);
  ASSERT_TRUE(deleted) << deleted.error().message();
  EXPECT_EQ(*deleted, (json{{"item_id", id}, {"path", path}, {"task_id", "T-001"}}));
  EXPECT_EQ(read_file(task("T-001")),
            "---\nid: T-001\ntitle: Ship\nstatus: todo\npriority: medium\n"
            "created_at: 2025-03-01T10:00:00Z\nupdated_at: 2025-03-02T08:00:00Z\n---\nBody\n");
  // Deleting the only item removes the checklist key from the file and every index row of the
  // task.
  EXPECT_EQ(indexed_items(), json::array());

  // Each undo writes back the text its operation read; all four share it.
  for (const char* name : {"checklist.add", "checklist.update", "checklist.toggle", "checklist.delete"}) {
    // entry now holds delete's record. Passing that one record to each op's undo shows that all
    // four accept it, and that undoing repeatedly just writes the same text again.
    ASSERT_TRUE(op(name).undo(ctx(), *entry->undo_data)) << name;
    EXPECT_EQ(read_file(task("T-001")), after_toggle) << name;
  }
  // A hand-built record holding kTask rolls the file back to before the add, so undo is not
  // limited to the most recent operation's record.
  ASSERT_TRUE(op("checklist.add").undo(ctx(), write_undo(UndoUpdate{path, kTask})));
  EXPECT_EQ(read_file(task("T-001")), kTask);
}

TEST_F(ChecklistOps, ItemIdsInEveryTextFormMatchByValue) {
  put_task("T-001", two_items());
  for (const std::string form :
       {"0190A6B2-7C00-7000-8000-00000000000A", "0190a6b27c007000800000000000000a",
        "{0190a6b2-7c00-7000-8000-00000000000a}", "urn:uuid:0190a6b2-7c00-7000-8000-00000000000a"}) {
    // The text is set to the form itself, so every round writes something different. Item B must
    // keep its text each time.
    auto out = run("checklist.update", {{"task_id", "T-001"}, {"item_id", form}, {"text", form}});
    ASSERT_TRUE(out) << form << ": " << out.error().message();
    // Whatever form it was sent in, the result reports the item id in lower-case hyphenated form.
    EXPECT_EQ((*out)["item_id"], kA);
    auto file = fs::read_task(task("T-001"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->metadata.checklist.at(0).text, form);
    EXPECT_EQ(file->metadata.checklist.at(1).text, "closed");
  }
}

TEST_F(ChecklistOps, UnknownItemIsNotFoundInLowerCaseAndNothingIsWritten) {
  put_task("T-001", two_items());
  const std::string braced = "{0190A6B2-7C00-7000-8000-0000000000FF}";
  // The braced upper-case id is normalised before the lookup, so the error names it in lower-case
  // hyphenated form.
  const char* message = "internal error: checklist item 0190a6b2-7c00-7000-8000-0000000000ff not found";
  for (const auto& [name, input] : std::vector<std::pair<const char*, json>>{
           {"checklist.update", {{"task_id", "T-001"}, {"item_id", braced}, {"text", "x"}}},
           {"checklist.toggle", {{"task_id", "T-001"}, {"item_id", braced}, {"done", true}}},
           {"checklist.delete", {{"task_id", "T-001"}, {"item_id", braced}}},
       }) {
    auto out = run(name, input);
    ASSERT_FALSE(out) << name;
    EXPECT_EQ(out.error().message(), message) << name;
  }
  // None of the failed operations touched the file or left an audit row.
  EXPECT_EQ(read_file(task("T-001")), two_items());
  EXPECT_EQ(audit_rows(), 0);
}

TEST_F(ChecklistOps, ToggleFlipsOrSetsAndKeepsOrClearsTheCompletionTime) {
  put_task("T-001", two_items());
  timestamp::ScopedClock clock([] { return at("2025-03-05T12:00:00Z"); });
  struct Case {
    std::string item;
    json done;  // null: left out
    bool now_done;
    std::optional<std::string> completed_at;
  };
  // The cases run in order on one file, each starting from the state the previous one left: A
  // flips to done, flips back to open, B is set done while already done, then A is set open while
  // already open.
  for (const Case& c : {
           Case{kA, nullptr, true, "2025-03-05T12:00:00Z"},  // false -> true stamps now
           Case{kA, nullptr, false, std::nullopt},           // true -> false clears
           Case{kB, true, true, "2025-03-01T09:00:00Z"},     // true -> true keeps the old time
           Case{kA, false, false, std::nullopt},             // false -> false
       }) {
    json input = {{"task_id", "T-001"}, {"item_id", c.item}};
    if (!c.done.is_null()) input["done"] = c.done;
    auto out = run("checklist.toggle", input);
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_EQ((*out)["done"], c.now_done);
    auto file = fs::read_task(task("T-001"));
    ASSERT_TRUE(file);
    const auto& item = file->metadata.checklist.at(c.item == kA ? 0 : 1);
    EXPECT_EQ(item.done, c.now_done) << input;
    EXPECT_EQ(item.completed_at ? std::optional(timestamp::format_file(*item.completed_at)) : std::nullopt,
              c.completed_at)
        << input;
    // updated_at moves to the clock's time even when done does not change.
    EXPECT_EQ(file->metadata.updated_at, at("2025-03-05T12:00:00Z"));
  }
  // Every toggle was written and audited, the no-change ones too.
  EXPECT_EQ(audit_rows(), 4);
}

// A task file that repeats an item id (as a merge can leave it) is refused,
// naming the file and the id, by every operation that would rewrite it,
// before anything is written: the file keeps its bytes, no audit entry.
TEST_F(ChecklistOps, AFileRepeatingAnItemIdIsRefusedByEveryChangeBeforeAnythingIsWritten) {
  std::string text = two_items();
  // Overwriting B's id with A's gives two items both holding kA, and B's id no longer appears in
  // the file.
  text.replace(text.find(kB), kB.size(), kA);
  write_file(task("T-001"), text);
  const std::vector<std::pair<const char*, json>> changes = {
      {"checklist.add", {{"task_id", "T-001"}, {"text", "more"}}},
      {"checklist.update", {{"task_id", "T-001"}, {"item_id", kA}, {"text", "only"}}},
      {"checklist.toggle", {{"task_id", "T-001"}, {"item_id", kA}}},
      {"checklist.delete", {{"task_id", "T-001"}, {"item_id", kA}}},
      {"task.update", {{"id", "T-001"}, {"title", "after"}}},
      {"task.attachment.add", {{"task_id", "T-001"}, {"filename", "a.txt"}, {"content_base64", "YQ=="}}},
      {"task.attachment.remove", {{"task_id", "T-001"}, {"attachment_id", kB}}},
  };
  for (const auto& [name, input] : changes) {
    SCOPED_TRACE(name);
    auto refused = run(name, input);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "parse error in " + task("T-001").string() + ": checklist item id " + kA + " is repeated");
    EXPECT_EQ(read_file(task("T-001")), text);
    EXPECT_EQ(audit_rows(), 0);
  }
  // The refused attachment add did not create the task's attachment folder.
  EXPECT_FALSE(std::filesystem::exists(root() / "attachments" / "T-001"));
}

TEST_F(ChecklistOps, AddingToATaskKeepsOrderAndAcceptsEmptyText) {
  put_task("T-001", kTask);
  ASSERT_TRUE(run("checklist.add", {{"task_id", "T-001"}, {"text", "one"}}));
  // Positional array input fills the fields in order, task_id then text, and an empty text is
  // accepted.
  auto second = run("checklist.add", json::array({"T-001", ""}));
  ASSERT_TRUE(second) << second.error().message();
  auto file = fs::read_task(task("T-001"));
  ASSERT_TRUE(file);
  // Items are appended, so the second add lands at index 1, open and with no completion time.
  ASSERT_EQ(file->metadata.checklist.size(), 2u);
  EXPECT_EQ(file->metadata.checklist[0].text, "one");
  EXPECT_EQ(file->metadata.checklist[1].text, "");
  EXPECT_FALSE(file->metadata.checklist[1].done);
  EXPECT_FALSE(file->metadata.checklist[1].completed_at);
}

TEST_F(ChecklistOps, BadInputsIdsAndFilesFailBeforeAnythingIsWritten) {
  // T-002's file holds a byte that is not valid UTF-8, so reading it fails with kind Fs. It must
  // keep its bytes through every case.
  const std::string bad_utf8 = "---\nid: T-002\ntitle: a\n---\nbad \xff\n";
  write_file(task("T-002"), bad_utf8);
  struct Case {
    json input;
    const char* op;
    error::ErrorKind kind;
    std::string message;  // empty: only the kind is checked
  };
  // Serde errors come from decoding the input: an item_id that is not a uuid, a one-element array
  // for a two-field struct, and null. Bad task ids fail as Internal, while a missing or unreadable
  // task file fails as Fs.
  for (const Case& c : {
           Case{{{"task_id", "T-001"}, {"item_id", "nope"}, {"text", "x"}},
                "checklist.update",
                error::ErrorKind::Serde,
                ""},
           Case{
               json::array({"T-001"}), "checklist.delete", error::ErrorKind::Serde,
               "serialization error: invalid length 1, expected struct ChecklistDeleteInput with 2 elements"},
           Case{nullptr, "checklist.add", error::ErrorKind::Serde,
                "serialization error: invalid type: null, expected struct ChecklistAddInput"},
           Case{{{"task_id", "a/b"}, {"text", "x"}},
                "checklist.add",
                error::ErrorKind::Internal,
                "internal error: invalid id: id may only contain letters, digits, '-' and '_'"},
           Case{{{"task_id", ".hidden"}, {"text", "x"}},
                "checklist.add",
                error::ErrorKind::Internal,
                "internal error: invalid id: id must not start with '.'"},
           Case{{{"task_id", "T-404"}, {"text", "x"}}, "checklist.add", error::ErrorKind::Fs, ""},
           Case{{{"task_id", "T-002"}, {"text", "x"}}, "checklist.add", error::ErrorKind::Fs, ""},
           Case{{{"task_id", "T-002"}, {"item_id", kA}}, "checklist.toggle", error::ErrorKind::Fs, ""},
       }) {
    auto out = run(c.op, c.input);
    ASSERT_FALSE(out) << c.input;
    EXPECT_EQ(out.error().kind(), c.kind) << c.input << ": " << out.error().message();
    if (!c.message.empty()) {
      EXPECT_EQ(out.error().message(), c.message);
    }
  }
  EXPECT_EQ(read_file(task("T-002")), bad_utf8);
  EXPECT_FALSE(std::filesystem::exists(task("T-404")));
  EXPECT_EQ(audit_rows(), 0);
}

TEST_F(ChecklistOps, UndoRefusesAPathOutsideTheTasksFolder) {
  const std::string record = read_file(root() / "project.json");
  // The record names project.json, which sits in the project root and outside the tasks folder.
  // The undo is refused and the file is left unchanged.
  auto undone =
      op("checklist.toggle").undo(ctx(), write_undo(UndoUpdate{(root() / "project.json").string(), "x"}));
  ASSERT_FALSE(undone);
  EXPECT_NE(undone.error().message().find("path escapes project root"), std::string::npos);
  EXPECT_EQ(read_file(root() / "project.json"), record);
}

TEST_F(ChecklistOps, SchemasAndPreview) {
  json toggle = op("checklist.toggle").input_schema();
  EXPECT_EQ(toggle["title"], "ChecklistToggleInput");
  EXPECT_EQ(toggle["required"], json::array({"task_id", "item_id"}));
  EXPECT_EQ(toggle["properties"]["item_id"], (json{{"type", "string"}, {"format", "uuid"}}));
  // done is optional and nullable with a null default, and its description states the flip-or-set
  // rule that the toggle test exercises.
  EXPECT_EQ(toggle["properties"]["done"],
            (json{{"type", {"boolean", "null"}},
                  {"default", nullptr},
                  {"description",
                   "`None` flips the current value. `Some` sets it explicitly. Either way\n"
                   "`completed_at` is set to `now` on false\u2192true and cleared on true\u2192false."}}));
  EXPECT_EQ(op("checklist.add").input_schema()["required"], json::array({"task_id", "text"}));
  EXPECT_EQ(op("checklist.update").input_schema()["required"], json::array({"task_id", "item_id", "text"}));
  EXPECT_EQ(op("checklist.delete").output_schema()["title"], "AnyValue");
  for (const char* name : {"checklist.add", "checklist.update", "checklist.toggle", "checklist.delete"}) {
    // Preview succeeds even with a null input and lists no changes for each of the four
    // operations, while each is still classed as mutating.
    auto shown = op(name).preview(ctx(), nullptr);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->changes.empty());
    EXPECT_EQ(op(name).side_effect_class(), runner::SideEffectClass::Mutating);
  }
}

}  // namespace
}  // namespace vostrel::ops::tasks::testing
