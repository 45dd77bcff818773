// The task activity feed: field-history changes and comments, newest first.
#include <string>
#include <vector>

#include "comments/comment.h"
#include "extras_fixture.h"
#include "ops/test_context.h"
#include "uuid/uuid.h"

namespace vostrel::ops::tasks::testing {
namespace {

class Activity : public ExtrasTest {
 protected:
  void SetUp() override {
    ExtrasTest::SetUp();
    // The clock is pinned only for this block, so the task is created at 10:00:00Z and the clock
    // is released when SetUp returns.
    timestamp::ScopedClock clock([] { return at("2025-03-01T10:00:00Z"); });
    ASSERT_TRUE(run("task.create", {{"title", "a"}}));
  }

  // Applies one task.update to T-001 with the clock pinned to the given time; `change` supplies
  // the fields and the id is filled in here.
  void update_at(const char* time, json change) {
    // The lambda holds its own copy of the time text, and the pinned clock lasts only for this one
    // update.
    timestamp::ScopedClock clock([t = std::string(time)] { return at(t); });
    change["id"] = "T-001";
    auto out = run("task.update", change);
    // gtest streams the message only when the check fails, so `out.error()` is read only on an
    // error result.
    ASSERT_TRUE(out) << out.error().message();
  }

  // Posts a comment by "ann" on T-001 at the given time and returns its id, or an empty string if
  // the add failed.
  std::string comment_at(const char* time, const char* body) {
    timestamp::ScopedClock clock([t = std::string(time)] { return at(t); });
    auto out = run("comment.add", {{"task_id", "T-001"}, {"body", body}, {"author", "ann"}});
    EXPECT_TRUE(out) << out.error().message();
    return out ? (*out)["comment"]["id"].get<std::string>() : "";
  }

  // Runs task.activity for T-001 with any extra inputs such as limit or offset, and returns a null
  // json when the call fails.
  json feed(json extra = json::object()) {
    extra["task_id"] = "T-001";
    auto out = run("task.activity", extra);
    EXPECT_TRUE(out) << out.error().message();
    return out ? *out : json();
  }

  // "kind@timestamp" of each item, in order.
  std::vector<std::string> shape(const json& items) {
    // Reduces each item to its kind and timestamp, so an ordering check fails with a readable
    // list.
    std::vector<std::string> out;
    for (const auto& item : items)
      out.push_back(item["kind"].get<std::string>() + "@" + item["timestamp"].get<std::string>());
    return out;
  }
};

// Creating the task in SetUp adds no item, so the feed starts as an empty array.
TEST_F(Activity, AFreshTaskHasNone) { EXPECT_EQ(feed(), json::array()); }

// The comment posted at 10:00:30 comes after the others in call order but still sorts by its
// timestamp, and the body-only update adds nothing. The 10:04 update would otherwise be the newest
// item.
TEST_F(Activity, ChangesAndCommentsInterleaveNewestFirst) {
  update_at("2025-03-01T10:01:00Z", {{"title", "b"}});
  const std::string id = comment_at("2025-03-01T10:02:00Z", "hi");
  update_at("2025-03-01T10:03:00Z", {{"status", "in-progress"}});
  comment_at("2025-03-01T10:00:30Z", "early");
  update_at("2025-03-01T10:04:00Z", {{"body", "only the body"}});  // no compared field: no item

  json items = feed();
  // Timestamps go in with a Z suffix and come out as +00:00.
  EXPECT_EQ(shape(items), (std::vector<std::string>{
                              "change@2025-03-01T10:03:00+00:00", "comment@2025-03-01T10:02:00+00:00",
                              "change@2025-03-01T10:01:00+00:00", "comment@2025-03-01T10:00:30+00:00"}));
  EXPECT_EQ(items[0]["fields_changed"], json::array({"status"}));
  EXPECT_EQ(items[0]["diffs"], (json{{"status", {{"from", "todo"}, {"to", "in-progress"}}}}));
  EXPECT_EQ(items[0]["op_name"], "task.update");
  EXPECT_EQ(items[0]["actor"], "cli");
  // Items leave out the task id, since every item in the feed belongs to the requested task.
  EXPECT_FALSE(items[0].contains("task_id"));
  // A comment that has never been edited carries an explicit null updated_at, not a missing key.
  EXPECT_EQ(items[1], (json{{"author", "ann"},
                            {"body", "hi"},
                            {"comment_id", id},
                            {"kind", "comment"},
                            {"timestamp", "2025-03-01T10:02:00+00:00"},
                            {"updated_at", nullptr}}));

  // Editing the comment at a fractional second shows that updated_at keeps milliseconds (.500)
  // while the item stays in second place.
  timestamp::ScopedClock edit([] { return at("2025-03-01T11:00:00.5Z"); });
  ASSERT_TRUE(run("comment.update", {{"task_id", "T-001"}, {"comment_id", id}, {"body", "hey"}}));
  EXPECT_EQ(feed()[1]["updated_at"], "2025-03-01T11:00:00.500+00:00");
}

// The change is written first, at a whole second. The comment 250 ms later must still come out as
// the newer item.
TEST_F(Activity, TimesWithinOneSecondSortAsTimes) {
  // A whole second and a fraction of it: the fraction is newer.
  update_at("2025-03-01T10:05:00Z", {{"title", "b"}});
  comment_at("2025-03-01T10:05:00.250Z", "later in the same second");
  EXPECT_EQ(shape(feed()), (std::vector<std::string>{"comment@2025-03-01T10:05:00.250+00:00",
                                                     "change@2025-03-01T10:05:00+00:00"}));
  // Equal texts: the change first.
  comment_at("2025-03-01T10:06:00Z", "same time");
  update_at("2025-03-01T10:06:00Z", {{"title", "c"}});
  EXPECT_EQ(shape(feed())[0], "change@2025-03-01T10:06:00+00:00");
  EXPECT_EQ(shape(feed())[1], "comment@2025-03-01T10:06:00+00:00");
}

TEST_F(Activity, LimitAndOffset) {
  comment_at("2025-03-01T10:01:00Z", "1");
  comment_at("2025-03-01T10:02:00Z", "2");
  comment_at("2025-03-01T10:03:00Z", "3");
  // Each case pairs task.activity inputs with the comment bodies expected, newest first.
  struct Case {
    json input;
    std::vector<std::string> bodies;
  };
  for (const Case& c : {
           Case{json::object(), {"3", "2", "1"}},
           Case{{{"limit", nullptr}, {"offset", nullptr}}, {"3", "2", "1"}},
           Case{{{"limit", 0}}, {}},
           Case{{{"limit", 2}}, {"3", "2"}},
           Case{{{"offset", 1}}, {"2", "1"}},
           Case{{{"offset", 2}, {"limit", 5000}}, {"1"}},
           Case{{{"offset", 3}}, {}},
           Case{{{"offset", 18446744073709551615ull}, {"limit", 18446744073709551615ull}}, {}},
       }) {
    // The three comments hold bodies "1" to "3", so the bodies show which slice of the feed came
    // back.
    std::vector<std::string> bodies;
    for (const auto& item : feed(c.input)) bodies.push_back(item["body"]);
    EXPECT_EQ(bodies, c.bodies) << c.input;
  }
  // The default and the ceiling, over a sidecar written directly.
  std::string lines;
  // 1001 comments, one more than the 1000 ceiling, are serialized line by line with to_line and
  // written to T-001's sidecar without going through comment.add.
  for (int i = 0; i < 1001; ++i) {
    comments::Comment c{uuid::new_v7(), "T-001", "ann", "x", at("2025-03-01T09:00:00Z"), std::nullopt};
    lines += *comments::to_line(c) + "\n";
  }
  write_file(sidecar("T-001"), lines);
  // With no limit the page size is 100. The requested limit of 5000 is cut to 1000, even though
  // 1001 comments exist.
  EXPECT_EQ(feed().size(), 100u);
  EXPECT_EQ(feed({{"limit", 5000}}).size(), 1000u);
}

// The feed and the task's status-since time load only the undo records of
// the updates they reach: with the connection refusing any value over 4 KiB,
// a large record of another operation, or of an update past the page or the
// status change, fails neither.
TEST_F(Activity, ReadsLoadOnlyTheUndoRecordsTheyReach) {
  // Inserts an audit row for T-001 straight into the index database, with a 64 KiB undo payload
  // that is larger than the 4 KiB the connection will later accept.
  auto large_entry = [&](const char* op_name, const char* time) {
    audit::AuditEntry entry = audit::AuditEntry::make(op_name, ctx().actor, "", {task("T-001").string()},
                                                      std::string(64 * 1024, 'u'));
    // The timestamp is overwritten so the row falls between, or after, the real updates.
    entry.timestamp = time;
    // The lock is held only inside the lambda, so it is released before the later reads need the
    // connection.
    auto conn = ctx().indexer.lock();
    ASSERT_TRUE(conn);
    ASSERT_TRUE(audit::insert_audit(conn->db(), entry));
  };
  update_at("2025-03-01T10:01:00Z", {{"title", "b"}});
  large_entry("task.update", "2025-03-01T10:01:30+00:00");
  update_at("2025-03-01T10:02:00Z", {{"status", "in-progress"}});
  large_entry("task.attachment_remove", "2025-03-01T10:03:00+00:00");
  // From here on, a read that loads either large payload fails the feed or task.read.
  ops::testing::refuse_large_values(ctx().indexer);
  // With limit 1 only the 10:02 change is reached, so the large 10:01:30 update record is never
  // loaded. The newer attachment_remove row adds no item.
  EXPECT_EQ(shape(feed({{"limit", 1}})), std::vector<std::string>{"change@2025-03-01T10:02:00+00:00"});
  auto read = run("task.read", {{"id", "T-001"}});
  ASSERT_TRUE(read) << read.error().message();
  // status_since comes from the 10:02 status update, found without loading the large records
  // around it.
  EXPECT_EQ((*read)["status_since"], "2025-03-01T10:02:00+00:00");
}

TEST_F(Activity, FailuresAndSchemas) {
  struct Case {
    json input;
    error::ErrorKind kind;
  };
  // The first two cases go through the task id (a missing task and a path-like id) and the rest
  // through the input shape. Each expects a distinct error kind.
  for (const Case& c : {
           Case{{{"task_id", "T-404"}}, error::ErrorKind::Fs},
           Case{{{"task_id", "a/b"}}, error::ErrorKind::Internal},
           Case{{{"task_id", "T-001"}, {"limit", -1}}, error::ErrorKind::Serde},
           Case{{{"task_id", "T-001"}, {"limit", 1.5}}, error::ErrorKind::Serde},
           Case{json::array(), error::ErrorKind::Serde},
       }) {
    auto out = run("task.activity", c.input);
    ASSERT_FALSE(out) << c.input;
    EXPECT_EQ(out.error().kind(), c.kind) << c.input;
  }
  const Operation& activity = op("task.activity");
  json input = activity.input_schema();
  EXPECT_EQ(input["title"], "TaskActivityInput");
  EXPECT_EQ(input["required"], json::array({"task_id"}));
  // limit is a nullable unsigned integer with minimum 0 and a null default, which matches the -1
  // and 1.5 cases failing as Serde errors.
  EXPECT_EQ(input["properties"]["limit"],
            (json{{"type", {"integer", "null"}}, {"format", "uint"}, {"minimum", 0}, {"default", nullptr}}));
  json output = activity.output_schema();
  EXPECT_EQ(output["title"], "Array_of_ActivityItem");
  EXPECT_EQ(output["items"], (json{{"$ref", "#/$defs/ActivityItem"}}));
  const json& item = output["$defs"]["ActivityItem"];
  // The output item has three variants: change, comment, and a third that is keyed by audit_id and
  // op_name.
  ASSERT_EQ(item["oneOf"].size(), 3u);
  EXPECT_EQ(item["oneOf"][0]["properties"]["kind"], (json{{"type", "string"}, {"const", "change"}}));
  EXPECT_EQ(item["oneOf"][1]["required"], json::array({"kind", "comment_id", "author", "body", "timestamp"}));
  EXPECT_EQ(item["oneOf"][1]["description"], "A comment posted on the task.");
  EXPECT_EQ(item["oneOf"][2]["required"], json::array({"kind", "audit_id", "op_name", "actor", "timestamp"}));
  EXPECT_EQ(item["description"].get<std::string>().rfind("One item in the merged activity stream.", 0), 0u);
}

}  // namespace
}  // namespace vostrel::ops::tasks::testing
