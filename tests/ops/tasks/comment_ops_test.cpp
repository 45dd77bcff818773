// The comment operations on a task's comment sidecar.
#include <string>
#include <vector>

#include "extras_fixture.h"
#include "ops/tasks/comment_common.h"

namespace vostrel::ops::tasks::testing {
namespace {

namespace fsys = std::filesystem;

// The comments of tasks T-001 and T-007, whose files are there.
class CommentOps : public ExtrasTest {
 protected:
  // Both task files exist before every test, so comment.add accepts these two ids. Any other id
  // used below gets its file from the test itself, or has none.
  void SetUp() override {
    ExtrasTest::SetUp();
    for (const std::string id : {"T-001", "T-007"})
      write_file(task(id), "---\nid: " + id + "\ntitle: t\n---\n");
  }
};

TEST_F(CommentOps, AddWithoutASidecarCreatesItAndItsUndoRemovesIt) {
  // The half second is kept in the comment's created_at, unlike task files, which store whole
  // seconds.
  timestamp::ScopedClock clock([] { return at("2025-03-01T10:00:00.500Z"); });
  std::optional<audit::AuditEntry> entry;
  auto out = execute("comment.add",
                     {{"task_id", "T-007"}, {"body", "Hello \"there\"\nline"}, {"author", "ann"}}, entry);
  ASSERT_TRUE(out) << out.error().message();
  const std::string id = (*out)["comment"]["id"];
  // Comparing dump() output checks exact bytes, escapes included. The result's keys come out
  // sorted, while the sidecar line below keeps the order id, task_id, author, body, created_at.
  EXPECT_EQ(
      out->dump(),
      R"({"comment":{"author":"ann","body":"Hello \"there\"\nline","created_at":"2025-03-01T10:00:00.500Z","id":")" +
          id + R"(","task_id":"T-007"},"task_id":"T-007"})");
  // The sidecar holds one JSON object per line, each ending with a newline.
  EXPECT_EQ(
      read_file(sidecar("T-007")),
      R"({"id":")" + id +
          R"(","task_id":"T-007","author":"ann","body":"Hello \"there\"\nline","created_at":"2025-03-01T10:00:00.500Z"})"
          "\n");
  ASSERT_TRUE(entry && entry->undo_data);
  const std::string path = sidecar("T-007").string();
  EXPECT_EQ(entry->op_name, "comment.add");
  EXPECT_EQ(entry->files_changed, std::vector<std::string>{path});
  // before is null because there was no sidecar, so undo removes the file instead of writing text
  // back.
  EXPECT_EQ(*entry->undo_data, R"({"path":")" + path + R"(","before":null})");

  ASSERT_TRUE(op("comment.add").undo(ctx(), *entry->undo_data));
  EXPECT_FALSE(fsys::exists(sidecar("T-007")));
  // Again, with the sidecar already gone: nothing to do.
  EXPECT_TRUE(op("comment.add").undo(ctx(), *entry->undo_data));
}

// A comment is added only to a task that a file holds: otherwise the add
// fails with the error a read of that task gives and writes nothing.
TEST_F(CommentOps, AddToATaskNoFileHoldsFailsAndWritesNothing) {
  // T-003's file holds a different id and T-040 is a symlink to a file that does not exist.
  // Together with T-999, which has no file at all, each counts as a task no file holds.
  write_file(task("T-003"), "---\nid: T-777\ntitle: Edited by hand\n---\n");
  fsys::create_symlink("T-gone.md", task("T-040"));
  const std::string missing = ": No such file or directory (os error 2)";
  struct Case {
    const char* id;
    std::string message;
  };
  for (const Case& c : {
           Case{"T-999", "filesystem error at " + task("T-999").string() + missing},
           Case{"T-003", "filesystem error at " + task("T-003").string() + ": holds id T-777, not T-003"},
           Case{"T-040", "filesystem error at " + task("T-040").string() + missing},
       }) {
    SCOPED_TRACE(c.id);
    auto out = execute(op("comment.add"), {{"task_id", c.id}, {"body", "x"}});
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), c.message);
    // entry_ stays empty, so no audit entry was made for a failed add.
    EXPECT_FALSE(entry_);
    // A failed add does not even create the comments folder.
    EXPECT_FALSE(fsys::exists(root() / ".vostrel" / "comments"));
  }
}

// Wherever the task's file is, and whether or not it parses, it takes comments.
TEST_F(CommentOps, AddToATaskFoundWhereTheIndexHasItOrWhoseFileDoesNotParse) {
  const fsys::path archived = root() / "tasks" / "archive" / "T-050.md";
  write_file(archived, "---\nid: T-050\ntitle: Archived\n---\n");
  // The archived file lies outside the usual task path, so it is upserted into the index before
  // comments are added to it.
  ASSERT_TRUE(ctx().indexer.upsert_task_path(ctx().project, archived));
  // T-060's file has no front matter, yet comments can still be added to it.
  write_file(task("T-060"), "no front matter\n");
  for (const char* id : {"T-050", "T-060"}) {
    auto out = run("comment.add", {{"task_id", id}, {"body", "x"}});
    ASSERT_TRUE(out) << id << ": " << out.error().message();
    EXPECT_TRUE(fsys::exists(sidecar(id))) << id;
  }
}

// The thread of a task whose file is gone can still be read, changed and
// removed, though nothing more is added to it.
TEST_F(CommentOps, AnOrphanThreadIsListedChangedAndDeleted) {
  const std::string id = "0190a000-0000-7000-8000-000000000001";
  // T-404 has no task file, only this sidecar written by hand.
  write_file(sidecar("T-404"),
             R"({"id":")" + id +
                 R"(","task_id":"T-404","author":"ann","body":"old","created_at":"2025-03-01T10:00:00Z"})"
                 "\n");
  // add refuses the orphan, while list, update and delete work on the sidecar alone.
  EXPECT_FALSE(run("comment.add", {{"task_id", "T-404"}, {"body", "new"}}));
  auto listed = run("comment.list", {{"task_id", "T-404"}});
  ASSERT_TRUE(listed) << listed.error().message();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0]["body"], "old");
  auto updated = run("comment.update", {{"task_id", "T-404"}, {"comment_id", id}, {"body", "kept"}});
  ASSERT_TRUE(updated) << updated.error().message();
  EXPECT_EQ((*run("comment.list", {{"task_id", "T-404"}}))[0]["body"], "kept");
  auto deleted = run("comment.delete", {{"task_id", "T-404"}, {"comment_id", id}});
  ASSERT_TRUE(deleted) << deleted.error().message();
  EXPECT_EQ(*run("comment.list", {{"task_id", "T-404"}}), json::array());
}

TEST_F(CommentOps, AuthorComesFromTheInputElseTheIdentityElseAnonymous) {
  struct Case {
    const char* settings;  // nullptr: no settings file
    json author;           // null: not sent
    const char* expected;
  };
  // An explicit author wins even when it is empty. Without one, the settings' me.id is used;
  // display_name is never used. Settings that are empty, missing or not JSON give anonymous.
  for (const Case& c : {
           Case{R"({"me":{"id":"me-id","display_name":"Me"}})", "given", "given"},
           Case{R"({"me":{"id":"me-id","display_name":"Me"}})", "", ""},
           Case{R"({"me":{"id":"me-id","display_name":"Me"}})", nullptr, "me-id"},
           Case{"{}", nullptr, "anonymous"},
           Case{nullptr, nullptr, "anonymous"},
           Case{"{not json", nullptr, "anonymous"},
       }) {
    // The settings file is removed each round, so a case with no settings really has none.
    fsys::remove(settings_path_);
    if (c.settings) write_file(settings_path_, c.settings);
    json input = {{"task_id", "T-001"}, {"body", "b"}};
    if (!c.author.is_null()) input["author"] = c.author;
    auto out = run("comment.add", input);
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_EQ((*out)["comment"]["author"], c.expected) << input;
  }
}

TEST_F(CommentOps, UpdateSetsUpdatedAtAndKeepsTheRest) {
  timestamp::ScopedClock first([] { return at("2025-03-01T10:00:00Z"); });
  auto a = run("comment.add", {{"task_id", "T-001"}, {"body", "one"}, {"author", "ann"}});
  auto b = run("comment.add", {{"task_id", "T-001"}, {"body", "two"}, {"author", "bob"}});
  ASSERT_TRUE(a && b);
  const std::string id = (*a)["comment"]["id"];
  std::string upper = id;
  // The id is upper-cased and then braced below to show that comment_id is matched by value and
  // echoed in lower-case.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // The later clock keeps the microseconds in updated_at.
  timestamp::ScopedClock later([] { return at("2025-03-02T08:30:00.123456Z"); });
  auto out =
      run("comment.update", {{"task_id", "T-001"}, {"comment_id", "{" + upper + "}"}, {"body", "uno"}});
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out, (json{{"comment_id", id}, {"task_id", "T-001"}}));
  auto list = run("comment.list", {{"task_id", "T-001"}});
  ASSERT_TRUE(list);
  // Only the updated comment gains updated_at. Its created_at, author and position stay the same,
  // and bob's comment is untouched.
  EXPECT_EQ(*list,
            json::parse(R"([{"author":"ann","body":"uno","created_at":"2025-03-01T10:00:00Z","id":")" + id +
                        R"(","task_id":"T-001","updated_at":"2025-03-02T08:30:00.123456Z"},)"
                        R"({"author":"bob","body":"two","created_at":"2025-03-01T10:00:00Z","id":")" +
                        (*b)["comment"]["id"].get<std::string>() + R"(","task_id":"T-001"}])"));
}

TEST_F(CommentOps, DeletingTheLastCommentLeavesAnEmptyFileAndUndoBringsItBack) {
  auto a = run("comment.add", {{"task_id", "T-001"}, {"body", "one"}});
  ASSERT_TRUE(a);
  const std::string before = read_file(sidecar("T-001"));
  std::optional<audit::AuditEntry> entry;
  auto out = execute("comment.delete", {{"task_id", "T-001"}, {"comment_id", (*a)["comment"]["id"]}}, entry);
  ASSERT_TRUE(out) << out.error().message();
  // Deleting the last comment leaves an empty sidecar behind rather than removing the file.
  EXPECT_EQ(read_file(sidecar("T-001")), "");
  EXPECT_EQ(*run("comment.list", {{"task_id", "T-001"}}), json::array());
  ASSERT_TRUE(entry && entry->undo_data);
  // Delete's record holds the whole sidecar text from before the delete, so its undo writes the
  // one-comment file back.
  EXPECT_EQ(*entry->undo_data, write_undo_comment(UndoComment{sidecar("T-001").string(), before}));
  ASSERT_TRUE(op("comment.delete").undo(ctx(), *entry->undo_data));
  EXPECT_EQ(read_file(sidecar("T-001")), before);
}

TEST_F(CommentOps, UnknownCommentIsNotFoundAndNothingIsWritten) {
  const std::string missing = "0190A6B2-7C00-7000-8000-0000000000FF";
  const char* message = "internal error: comment 0190a6b2-7c00-7000-8000-0000000000ff not found";
  // Without a sidecar, and with one that lacks the id.
  for (int round = 0; round < 2; ++round) {
    // Round 0 runs with no sidecar at all. Round 1 first adds one comment, whose generated id is
    // not the missing one.
    if (round == 1) {
      ASSERT_TRUE(run("comment.add", {{"task_id", "T-001"}, {"body", "x"}}));
    }
    const bool had = fsys::exists(sidecar("T-001"));
    const std::string before = had ? read_file(sidecar("T-001")) : "";
    for (const auto& [name, input] : std::vector<std::pair<const char*, json>>{
             {"comment.update", {{"task_id", "T-001"}, {"comment_id", missing}, {"body", "y"}}},
             {"comment.delete", {{"task_id", "T-001"}, {"comment_id", missing}}},
         }) {
      auto out = run(name, input);
      ASSERT_FALSE(out) << name;
      EXPECT_EQ(out.error().message(), message);
    }
    // A failed update or delete neither creates the sidecar nor rewrites it.
    EXPECT_EQ(fsys::exists(sidecar("T-001")), had);
    if (had) {
      EXPECT_EQ(read_file(sidecar("T-001")), before);
    }
  }
  // Only round 1's successful add was audited.
  EXPECT_EQ(audit_rows(), 1);
}

TEST_F(CommentOps, ABadSidecarLineFailsEveryCommentOperationAndTheFeed) {
  put_task("T-001", "---\nid: T-001\ntitle: a\n---\n");
  ASSERT_TRUE(run("comment.add", {{"task_id", "T-001"}, {"body", "ok"}}));
  const std::string text = read_file(sidecar("T-001")) + "\n{not json\n";
  write_file(sidecar("T-001"), text);
  const std::string id = "0190a6b2-7c00-7000-8000-0000000000ff";
  for (const auto& [name, input] : std::vector<std::pair<const char*, json>>{
           {"comment.add", {{"task_id", "T-001"}, {"body", "y"}}},
           {"comment.update", {{"task_id", "T-001"}, {"comment_id", id}, {"body", "y"}}},
           {"comment.delete", {{"task_id", "T-001"}, {"comment_id", id}}},
           {"comment.list", {{"task_id", "T-001"}}},
           {"task.activity", {{"task_id", "T-001"}}},
       }) {
    auto out = run(name, input);
    ASSERT_FALSE(out) << name;
    EXPECT_EQ(out.error().kind(), error::ErrorKind::Parse) << name;
    EXPECT_EQ(out.error().path(), sidecar("T-001").string());
    // Each error has kind Parse and carries the sidecar's path, and its message locates the bad
    // line.
    EXPECT_NE(out.error().message().find("line 3: "), std::string::npos) << out.error().message();
  }
  EXPECT_EQ(read_file(sidecar("T-001")), text);
}

TEST_F(CommentOps, NonUtf8SidecarIsRefusedAndKept) {
  // A byte that is not UTF-8 makes the read fail with kind Fs rather than Parse, and the sidecar
  // is left as it was.
  const std::string text = "{\"bad\": \"\xff\"}\n";
  write_file(sidecar("T-001"), text);
  auto out = run("comment.add", {{"task_id", "T-001"}, {"body", "y"}});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().kind(), error::ErrorKind::Fs);
  EXPECT_EQ(read_file(sidecar("T-001")), text);
}

TEST_F(CommentOps, ListAndIdentifierChecks) {
  // Listing a task that has no sidecar gives an empty array, not an error.
  EXPECT_EQ(*run("comment.list", {{"task_id", "T-404"}}), json::array());
  for (const char* bad : {"a/b", ".x"}) {
    auto out = run("comment.list", {{"task_id", bad}});
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().kind(), error::ErrorKind::Internal);
    EXPECT_EQ(out.error().message().rfind("internal error: invalid id: ", 0), 0u);
  }
  // A comment_id that is not a uuid fails as Serde while the input is decoded, so no sidecar gets
  // created.
  auto bad_uuid = run("comment.delete", {{"task_id", "T-001"}, {"comment_id", "zz"}});
  ASSERT_FALSE(bad_uuid);
  EXPECT_EQ(bad_uuid.error().kind(), error::ErrorKind::Serde);
  EXPECT_FALSE(fsys::exists(sidecar("T-001")));
}

TEST_F(CommentOps, UndoRecordsNamingOtherFilesAreRefused) {
  write_file(task("T-001"), "keep");
  const std::string record = read_file(root() / "project.json");
  // The records name a task file, project.json and an absolute path outside the project. Each is
  // refused, whether it would write text or remove the file.
  for (const std::string& bytes : {
           write_undo_comment(UndoComment{task("T-001").string(), "evil"}),
           write_undo_comment(UndoComment{task("T-001").string(), std::nullopt}),
           write_undo_comment(UndoComment{(root() / "project.json").string(), std::nullopt}),
           write_undo_comment(UndoComment{"/etc/hostname", "evil"}),
       }) {
    auto undone = op("comment.update").undo(ctx(), bytes);
    ASSERT_FALSE(undone) << bytes;
    EXPECT_NE(undone.error().message().find("path escapes project root"), std::string::npos)
        << undone.error().message();
  }
  EXPECT_EQ(read_file(task("T-001")), "keep");
  EXPECT_EQ(read_file(root() / "project.json"), record);
  // A record without path fails to decode, and the error gives the position in the record where
  // decoding stopped.
  auto bad = op("comment.add").undo(ctx(), R"({"before":null})");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "serialization error: missing field `path` at line 1 column 15");
}

TEST_F(CommentOps, SchemasAndPreview) {
  json add = op("comment.add").input_schema();
  EXPECT_EQ(add["title"], "CommentAddInput");
  EXPECT_EQ(add["required"], json::array({"task_id", "body"}));
  // author is optional and nullable with a null default.
  EXPECT_EQ(add["properties"]["author"], (json{{"type", {"string", "null"}}, {"default", nullptr}}));
  EXPECT_EQ(op("comment.update").input_schema()["properties"]["comment_id"],
            (json{{"type", "string"}, {"format", "uuid"}}));
  EXPECT_EQ(op("comment.list").side_effect_class(), runner::SideEffectClass::ReadOnly);
  // Preview accepts input that is not an object and reports no changes.
  EXPECT_TRUE(op("comment.delete").preview(ctx(), "junk")->changes.empty());
}

}  // namespace
}  // namespace vostrel::ops::tasks::testing
