// The epic activity feed: the epic's own changes merged with the changes and
// comments of the tasks that name it, newest first, paged; entries of other
// files never leak in.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "comments/comment.h"
#include "index/sqlite.h"
#include "json/schema.h"
#include "ops/planning/planning_support.h"
#include "ops/test_context.h"
#include "uuid/uuid.h"

namespace vostrel::ops::planning::testing {
namespace {

using Shape = std::vector<std::string>;

class EpicActivity : public PlanningOps {
 protected:
  void SetUp() override {
    PlanningOps::SetUp();
    now_ = at("2025-03-01T10:00:00Z");
    run_ok("epic.create", {{"name", "Content"}});
    task("T-001", "First", "Content");
    task("T-002", "Second", "Content");
    task("T-003", "Third", "EPIC-001");  // the id, not the name
    task("T-004", "Fourth", "content");  // other case
    reindex();
  }

  void task(const std::string& id, const std::string& title, const std::string& epic) {
    put("tasks/" + id + ".md", "---\nid: " + id + "\ntitle: " + title + "\nepic: " + epic + "\n---\n");
  }
  void reindex() { ASSERT_TRUE(ctx().indexer.full_reindex(ctx().project)); }

  // EPIC-002 "Big" with 250 linked tasks B-001 ... B-250, one comment each,
  // all at one time.
  void big_epic() {
    put("epics/EPIC-002.md", "---\nid: EPIC-002\nname: Big\n---\n");
    for (int n = 1; n <= 250; ++n) {
      char id[16];
      std::snprintf(id, sizeof id, "B-%03d", n);
      task(id, std::string("Task ") + id, "Big");
      comments::Comment c{uuid::new_v7(), id, "ann", std::string("on ") + id, at("2025-03-02T09:00:00Z"),
                          std::nullopt};
      put(std::string(".vostrel/comments/") + id + ".jsonl", *comments::to_line(c) + "\n");
    }
    reindex();
  }

  void run_at(const char* time, std::string_view op, json input) {
    now_ = at(time);
    run_ok(op, std::move(input));
  }
  std::string comment_at(const char* time, const char* task_id, const char* body) {
    now_ = at(time);
    const json out = run_ok("comment.add", {{"task_id", task_id}, {"body", body}, {"author", "ann"}});
    return out.is_object() ? out["comment"]["id"].get<std::string>() : "";
  }
  // Stores an audit entry as the runner would, with a chosen time.
  void audit_entry(const std::string& op_name, const std::string& timestamp, std::vector<std::string> files,
                   std::optional<std::string> undo = std::nullopt) {
    audit::AuditEntry entry =
        audit::AuditEntry::make(op_name, ctx().actor, "", std::move(files), std::move(undo));
    entry.timestamp = timestamp;
    auto conn = ctx().indexer.lock();
    ASSERT_TRUE(conn);
    ASSERT_TRUE(audit::insert_audit(conn->db(), entry));
  }

  json feed(json input = json::object()) {
    if (input.is_object() && !input.contains("epic_id")) input["epic_id"] = "EPIC-001";
    return run_ok("epic.activity", std::move(input));
  }
  // "kind@time what" of each item: the operation of a change, the body of a
  // comment, with the task's id.
  static Shape shape(const json& items) {
    Shape out;
    for (const auto& item : items) {
      std::string line =
          item["kind"].get<std::string>() + "@" + item["timestamp"].get<std::string>().substr(11, 8);
      line += " " + (item.contains("body") ? item["body"] : item["op_name"]).get<std::string>();
      if (item.contains("task_id")) line += " " + item["task_id"].get<std::string>();
      out.push_back(line);
    }
    return out;
  }

  // The Part's merge case: the epic's own changes and its two linked tasks',
  // with ties at 10:03.
  void story() {
    run_at("2025-03-01T10:01:00Z", "task.update", {{"id", "T-001"}, {"title", "First!"}});
    comment_at("2025-03-01T10:02:00Z", "T-002", "hello");
    run_at("2025-03-01T10:03:00Z", "epic.update", {{"id", "EPIC-001"}, {"description", "x"}});
    comment_at("2025-03-01T10:03:00Z", "T-002", "same time");
    run_at("2025-03-01T10:03:00Z", "task.update", {{"id", "T-002"}, {"status", "in-progress"}});
    // Tasks that do not name the epic exactly.
    run_at("2025-03-01T10:04:00Z", "task.update", {{"id", "T-003"}, {"title", "Third!"}});
    run_at("2025-03-01T10:04:00Z", "task.update", {{"id", "T-004"}, {"title", "Fourth!"}});
    comment_at("2025-03-01T10:04:00Z", "T-003", "not linked");
    // An update that changed no compared field gives no item.
    run_at("2025-03-01T10:05:00Z", "task.update", {{"id", "T-001"}, {"body", "only the body"}});
    // Another operation naming the epic's file is not an epic change.
    audit_entry("doc.move", "2025-03-01T10:06:00+00:00", {abs("epics/EPIC-001.md")});
  }

  const Shape story_shape_ = {
      "epic_change@10:03:00 epic.update",  "change@10:03:00 task.update T-002",
      "comment@10:03:00 same time T-002",  "comment@10:02:00 hello T-002",
      "change@10:01:00 task.update T-001", "epic_change@10:00:00 epic.create",
  };
};

TEST_F(EpicActivity, AnEpicWithoutEventsHasAnEmptyFeed) {
  put("epics/EPIC-002.md", "---\nid: EPIC-002\nname: Quiet\n---\n");
  EXPECT_EQ(feed({{"epic_id", "EPIC-002"}}), json::array());
}

TEST_F(EpicActivity, InterleavesEpicAndTaskEventsNewestFirst) {
  story();
  const json items = feed();
  EXPECT_EQ(shape(items), story_shape_);

  const auto entries = audit_entries();
  auto entry_id = [&](const std::string& op, const std::string& time) {
    for (const auto& e : entries) {
      if (e.op_name == op && e.timestamp == time) return e.id;
    }
    return std::string();
  };
  EXPECT_EQ(items[0].dump(), json({{"actor", "cli"},
                                   {"audit_id", entry_id("epic.update", "2025-03-01T10:03:00+00:00")},
                                   {"kind", "epic_change"},
                                   {"op_name", "epic.update"},
                                   {"timestamp", "2025-03-01T10:03:00+00:00"}})
                                 .dump());
  EXPECT_EQ(items[1].dump(), json({{"actor", "cli"},
                                   {"audit_id", entry_id("task.update", "2025-03-01T10:03:00+00:00")},
                                   {"diffs", {{"status", {{"from", "todo"}, {"to", "in-progress"}}}}},
                                   {"fields_changed", {"status"}},
                                   {"kind", "change"},
                                   {"op_name", "task.update"},
                                   {"task_id", "T-002"},
                                   {"task_title", "Second"},
                                   {"timestamp", "2025-03-01T10:03:00+00:00"}})
                                 .dump());
  EXPECT_EQ(items[3]["updated_at"], nullptr);
  EXPECT_EQ(items[3]["task_title"], "Second");
  EXPECT_EQ(items[4]["task_title"], "First!");  // the title read now
  for (const auto& item : items) {
    const bool task_item = item["kind"] != "epic_change";
    EXPECT_EQ(item.contains("task_id"), task_item) << item;
    EXPECT_EQ(item.contains("task_title"), task_item) << item;
  }
}

// The planning operations and the task operations record the paths they
// change in the form the feed looks them up by, even where the project's
// folder name is not valid UTF-8.
class EpicActivityInAFolderNamedByBytes : public EpicActivity {
 protected:
  std::string project_folder_name() const override { return "proj\xff"; }
};

TEST_F(EpicActivityInAFolderNamedByBytes, ShowsTheEpicsAndItsTasksChanges) {
  story();
  EXPECT_EQ(shape(feed()), story_shape_);
}

TEST_F(EpicActivity, Paging) {
  story();
  struct Case {
    json input;
    Shape shape;
  };
  const Shape& all = story_shape_;
  const std::vector<Case> cases = {
      {json::object(), all},
      {{{"limit", nullptr}, {"offset", nullptr}}, all},
      {{{"limit", 0}}, {}},
      {{{"limit", 5000}}, all},
      {{{"offset", 2}, {"limit", 2}}, {all[2], all[3]}},
      {{{"offset", 5}}, {all[5]}},
      {{{"offset", 6}}, {}},
      {{{"offset", UINT64_MAX}, {"limit", UINT64_MAX}}, {}},
      {{{"offset", UINT64_MAX - 1}}, {}},
      {json::array({"EPIC-001"}), all},
      {json::array({"EPIC-001", 2, 1}), {all[1], all[2]}},
  };
  for (const auto& c : cases) EXPECT_EQ(shape(feed(c.input)), c.shape) << c.input;
}

// Task changes are rebuilt only as far as a page reaches; every page must
// still be the cut of the whole feed, also where a page starts between two
// changes of one task, after an update that changed nothing or cannot be
// read, or inside a run of equal timestamps.
TEST_F(EpicActivity, EveryPageIsACutOfTheWholeFeed) {
  story();
  run_at("2025-03-01T10:07:00Z", "task.update", {{"id", "T-001"}, {"title", "First?"}});
  run_at("2025-03-01T10:07:00Z", "task.update", {{"id", "T-002"}, {"priority", "high"}});
  audit_entry("task.update", "2025-03-01T10:08:00+00:00", {abs("tasks/T-001.md")}, "not a record");
  audit_entry("checklist.add", "2025-03-01T10:08:00+00:00", {abs("tasks/T-002.md")});
  run_at("2025-03-01T10:09:00Z", "task.update", {{"id", "T-001"}, {"status", "done"}});
  comment_at("2025-03-01T10:09:00Z", "T-001", "late");
  run_at("2025-03-01T10:09:00Z", "task.update", {{"id", "T-002"}, {"title", "Second?"}});

  const json whole = feed({{"limit", 1000}});
  ASSERT_EQ(whole.size(), 11u) << whole.dump(1);
  for (std::size_t offset = 0; offset <= whole.size() + 1; ++offset) {
    for (std::size_t limit = 0; limit <= whole.size() + 1; ++limit) {
      json cut = json::array();
      for (std::size_t i = offset; i < std::min(whole.size(), offset + limit); ++i) {
        cut.push_back(whole[i]);
      }
      EXPECT_EQ(feed({{"offset", offset}, {"limit", limit}}).dump(), cut.dump()) << offset << " " << limit;
    }
  }
}

// The feed loads only the undo records of the task updates its page reaches:
// with the connection refusing any value over 4 KiB, large records of the
// epic's own entries, of another operation on a task, and of a task update
// past the page fail nothing.
TEST_F(EpicActivity, LoadsOnlyTheUndoRecordsItsPageReaches) {
  story();
  const std::string large(64 * 1024, 'u');
  audit_entry("epic.update", "2025-03-01T10:07:00+00:00", {abs("epics/EPIC-001.md")}, large);
  audit_entry("task.attachment_remove", "2025-03-01T10:07:00+00:00", {abs("tasks/T-001.md")}, large);
  audit_entry("task.update", "2025-03-01T09:00:00+00:00", {abs("tasks/T-002.md")}, large);
  ops::testing::refuse_large_values(ctx().indexer);
  EXPECT_EQ(shape(feed({{"limit", 3}})),
            (Shape{"epic_change@10:07:00 epic.update", story_shape_[0], story_shape_[1]}));
}

TEST_F(EpicActivity, OnlyEntriesOfExactlyTheEpicsFileCount) {
  // A look-alike in another letter case, and ids whose '_' a pattern would
  // take as any character.
  put("epics/epic-001.md", "---\nid: epic-001\nname: Other\n---\n");
  put("epics/E_1.md", "---\nid: E_1\nname: Under\n---\n");
  put("epics/E-1.md", "---\nid: E-1\nname: Dash\n---\n");
  audit_entry("epic.update", "2025-03-01T11:00:00+00:00", {abs("epics/epic-001.md")});
  audit_entry("epic.update", "2025-03-01T11:01:00+00:00", {abs("epics/E-1.md")});
  audit_entry("epic.update", "2025-03-01T11:02:00+00:00", {abs("epics/EX1.md")});
  audit_entry("epic.update", "2025-03-01T11:03:00+00:00", {abs("epics/E_1.md")});
  audit_entry("epic.delete", "2025-03-01T11:04:00+00:00", {abs("tasks/T-001.md"), abs("epics/E_1.md")});
  audit_entry("epic.update", "2025-03-01T11:05:00+00:00", {abs("epics/E_1.md.bak")});
  audit_entry("epic.update", "2025-03-01T11:06:00+00:00", {abs("epics/E_1.m")});

  EXPECT_EQ(shape(feed()), (Shape{"epic_change@10:00:00 epic.create"}));
  EXPECT_EQ(shape(feed({{"epic_id", "epic-001"}})), (Shape{"epic_change@11:00:00 epic.update"}));
  EXPECT_EQ(shape(feed({{"epic_id", "E_1"}})),
            (Shape{"epic_change@11:04:00 epic.delete", "epic_change@11:03:00 epic.update"}));
  EXPECT_EQ(shape(feed({{"epic_id", "E-1"}})), (Shape{"epic_change@11:01:00 epic.update"}));
}

TEST_F(EpicActivity, TakesTheFirstTwoHundredLinkedTasksInPathOrder) {
  big_epic();
  const json items = feed({{"epic_id", "EPIC-002"}, {"limit", 1000}});
  ASSERT_EQ(items.size(), 200u);
  for (int i = 0; i < 200; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "B-%03d", i + 1);
    EXPECT_EQ(items[i]["task_id"], id);
    EXPECT_EQ(items[i]["task_title"], std::string("Task ") + id);
  }
}

// Many linked files are read on several threads: one that fails still fails
// the feed, naming that file.
TEST_F(EpicActivity, ABrokenCommentSidecarAmongManyFailsTheFeed) {
  big_epic();
  put(".vostrel/comments/B-150.jsonl", "not a comment\n");
  auto out = run("epic.activity", {{"epic_id", "EPIC-002"}});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().code(), "PARSE");
  EXPECT_EQ(out.error().path(), abs(".vostrel/comments/B-150.jsonl"));
}

TEST_F(EpicActivity, ALinkedTaskWhoseFileIsGoneIsPassedOver) {
  story();
  fsys::remove(root() / "tasks/T-002.md");  // still indexed
  EXPECT_EQ(shape(feed()), (Shape{"epic_change@10:03:00 epic.update", "change@10:01:00 task.update T-001",
                                  "epic_change@10:00:00 epic.create"}));
}

TEST_F(EpicActivity, Refusals) {
  struct Case {
    json input;
    const char* message;  // "{root}" stands for the project root
  };
  const std::vector<Case> cases = {
      {json::array(),
       "serialization error: invalid length 0, expected struct EpicActivityInput with 3 elements"},
      {json::array({"EPIC-001", 1, 2, 3}),
       "serialization error: invalid length 4, expected fewer elements in array"},
      {{{"epic_id", "EPIC-001"}, {"limit", -1}},
       "serialization error: invalid value: integer `-1`, expected usize"},
      {{{"limit", 1}}, "serialization error: missing field `epic_id`"},
      {5, "serialization error: invalid type: integer `5`, expected struct EpicActivityInput"},
      {{{"epic_id", ""}}, "internal error: invalid id: id must not be empty"},
      {{{"epic_id", "a/b"}}, "internal error: invalid id: id may only contain letters, digits, '-' and '_'"},
      {{{"epic_id", "EPIC-009"}},
       "filesystem error at {root}/epics/EPIC-009.md: No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    auto out = run("epic.activity", c.input);
    ASSERT_FALSE(out) << c.input;
    std::string message = c.message;
    if (auto at = message.find("{root}"); at != std::string::npos) message.replace(at, 6, root().string());
    EXPECT_EQ(out.error().message(), message) << c.input;
  }
  // A deleted epic keeps its audit entries but has no feed.
  run_ok("epic.delete", {{"id", "EPIC-001"}});
  auto gone = run("epic.activity", {{"epic_id", "EPIC-001"}});
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().code(), "FS");
}

TEST_F(EpicActivity, ABrokenCommentSidecarFailsTheWholeFeed) {
  story();
  put(".vostrel/comments/T-001.jsonl", "not a comment\n");
  auto out = run("epic.activity", {{"epic_id", "EPIC-001"}});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().code(), "PARSE");
  EXPECT_EQ(out.error().path(), abs(".vostrel/comments/T-001.jsonl"));
}

TEST_F(EpicActivity, APoisonedIndexFailsTheFeed) {
  try {
    auto conn = ctx().indexer.lock();
    ASSERT_TRUE(conn);
    throw std::runtime_error("boom");
  } catch (const std::runtime_error&) {
  }
  auto out = run("epic.activity", {{"epic_id", "EPIC-001"}});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(),
            "internal error: index mutex poisoned: poisoned lock: another task failed inside");
}

TEST_F(EpicActivity, SchemasAndReadOnly) {
  const Operation& operation = op("epic.activity");
  EXPECT_EQ(operation.side_effect_class(), runner::SideEffectClass::ReadOnly);
  EXPECT_EQ(operation.output_schema(), op("task.activity").output_schema());
  EXPECT_EQ(operation.output_schema()["title"], "Array_of_ActivityItem");
  EXPECT_EQ(
      operation.input_schema().dump(),
      R"({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{"epic_id":{"type":"string"},)"
      R"("limit":{"default":null,"format":"uint","minimum":0,"type":["integer","null"]},)"
      R"("offset":{"default":null,"format":"uint","minimum":0,"type":["integer","null"]}},)"
      R"("required":["epic_id"],"title":"EpicActivityInput","type":"object"})");
  auto shown = preview("epic.activity", {{"epic_id", "EPIC-001"}});
  ASSERT_TRUE(shown);
  EXPECT_TRUE(shown->changes.empty());
}

}  // namespace
}  // namespace vostrel::ops::planning::testing
