// "task.list_by_epic" and "task.list_by_sprint": membership from the index,
// content from the task files.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fs/store.h"
#include "ops/read_fixture.h"
#include "ops/task_json.h"
#include "ops/tasks/task_list_by_epic.h"
#include "ops/tasks/task_list_by_sprint.h"

namespace vostrel::ops::tasks {
namespace {

using nlohmann::json;

// Builds a task file whose front matter has id, title and status, then `more` verbatim; `more`
// must end in a newline of its own, since the closing "---" follows it directly, as in "epic:
// Launch\n".
std::string task_text(const std::string& id, const std::string& status, const std::string& more = "") {
  return "---\nid: " + id + "\ntitle: Task " + id + "\nstatus: " + status + "\n" + more + "---\nBody\n";
}

// Seeds five tasks: four in epic Launch (T-009 and T-010 also in sprint S1) and T-200 in epic
// Other and sprint S2.
class TaskLists : public testing::ProjectFixture {
 protected:
  void SetUp() override {
    ProjectFixture::SetUp();
    put("tasks/T-101.md", task_text("T-101", "todo", "epic: Launch\n"));
    put("tasks/T-1000.md", task_text("T-1000", "done", "epic: Launch\n"));
    put("tasks/T-009.md", task_text("T-009", "todo", "epic: Launch\nsprint: S1\n"));
    put("tasks/T-010.md", task_text("T-010", "in-progress", "epic: Launch\nsprint: S1\n"));
    put("tasks/T-200.md", task_text("T-200", "todo", "epic: Other\nsprint: S2\n"));
    // Indexes once, after every file is written; files a test writes later are not in the index
    // until indexed again.
    rebuild();
  }

  std::string path_of(const std::string& id) const { return (root() / "tasks" / (id + ".md")).string(); }

  // The ids of the listed tasks, in order; each element also carries its path.
  std::vector<std::string> ids(std::string_view op, json input) {
    auto out = run(op, input);
    EXPECT_TRUE(out) << input << ": " << out.error().message();
    std::vector<std::string> got;
    if (!out) return got;
    // Each row must carry the canonical tasks/<id>.md path of the id it reports.
    for (const auto& row : *out) {
      got.push_back(row["id"]);
      EXPECT_EQ(row["path"], path_of(row["id"]));
    }
    return got;
  }
};

// Order is by the bytes of the path, so T-1000.md comes before T-101.md: after "T-10" the byte '0'
// sorts below '1'. Status matches exactly and case-sensitively, so "Done" and the unused "review"
// find nothing, nor does epic "launch". A null status means no filter. An array input is read by
// position: ["Launch", "done"] is epic_name then status. A sprint named like an epic matches
// nothing, since the two fields are separate.
TEST_F(TaskLists, MembersComeInPathByteOrderFilteredByStatus) {
  struct Case {
    const char* op;
    json input;
    std::vector<std::string> ids;
  };
  const std::vector<Case> cases = {
      {"task.list_by_epic", {{"epic_name", "Launch"}}, {"T-009", "T-010", "T-1000", "T-101"}},
      {"task.list_by_epic", {{"epic_name", "Launch"}, {"status", "todo"}}, {"T-009", "T-101"}},
      {"task.list_by_epic",
       {{"epic_name", "Launch"}, {"status", nullptr}},
       {"T-009", "T-010", "T-1000", "T-101"}},
      {"task.list_by_epic", json::array({"Launch", "done"}), {"T-1000"}},
      {"task.list_by_epic", {{"epic_name", "Launch"}, {"status", "Done"}}, {}},
      {"task.list_by_epic", {{"epic_name", "Launch"}, {"status", "review"}}, {}},
      {"task.list_by_epic", {{"epic_name", "launch"}}, {}},
      {"task.list_by_epic", {{"epic_name", "Nobody"}}, {}},
      {"task.list_by_sprint", {{"sprint_name", "S1"}}, {"T-009", "T-010"}},
      {"task.list_by_sprint", {{"sprint_name", "S1"}, {"status", "in-progress"}}, {"T-010"}},
      {"task.list_by_sprint", json::array({"S2"}), {"T-200"}},
      {"task.list_by_sprint", {{"sprint_name", "Launch"}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ids(c.op, c.input), c.ids) << c.op << " " << c.input;
}

TEST_F(TaskLists, ElementsAreTheTaskViewOfTheCurrentFilePlusPath) {
  // Edited since indexing: listed with its current content, though its epic
  // no longer matches.
  put("tasks/T-101.md", task_text("T-101", "todo", "epic: Moved\npriority: high\n"));
  auto out = run("task.list_by_epic", {{"epic_name", "Launch"}, {"status", "todo"}});
  ASSERT_TRUE(out) << out.error().message();
  ASSERT_EQ(out->size(), 2u);
  for (const auto& row : *out) {
    auto file = fs::read_task(path_of(row["id"]));
    ASSERT_TRUE(file);
    json expected = task_metadata_to_json(file->metadata);
    expected["path"] = path_of(row["id"]);
    // A row is exactly the file's metadata as JSON plus its path, with no body.
    EXPECT_EQ(row, expected);
    EXPECT_FALSE(row.contains("body"));
  }
  EXPECT_EQ((*out)[1]["priority"], "high");
}

TEST_F(TaskLists, DeletedOrBrokenFilesAreLeftOut) {
  // Three ways to drop out: T-010's file is gone, T-009's front matter no longer parses, and T-300
  // has a file but no index row; only T-1000 and T-101 remain.
  std::filesystem::remove(root() / "tasks" / "T-010.md");
  put("tasks/T-009.md", "---\nid: T-009\ntitle: [unclosed\n---\n");
  put("tasks/T-300.md", task_text("T-300", "todo", "epic: Launch\n"));  // not indexed yet
  EXPECT_EQ(ids("task.list_by_epic", {{"epic_name", "Launch"}}),
            (std::vector<std::string>{"T-1000", "T-101"}));
}

TEST_F(TaskLists, TaskFileLinkingOutOfTheFolderIsNotRead) {
  const auto outside = dir_.path() / "elsewhere.md";
  test::write_file(outside, task_text("T-500", "todo", "epic: Launch\n"));
  std::filesystem::create_symlink(outside, root() / "tasks" / "T-500.md");
  // The index accepts the link's path, yet the listing leaves T-500 out, so the result is the
  // seeded four.
  ASSERT_TRUE(ctx().indexer.upsert_task_path(ctx().project, root() / "tasks" / "T-500.md"));
  EXPECT_EQ(ids("task.list_by_epic", {{"epic_name", "Launch"}}),
            (std::vector<std::string>{"T-009", "T-010", "T-1000", "T-101"}));
}

TEST_F(TaskLists, DecodingFailuresAreSerdeErrors) {
  struct Case {
    const char* op;
    json input;
    const char* message;
  };
  // With array input an epic list takes 1 to 2 elements, so an empty array gives "invalid length
  // 0" and three elements give "expected fewer elements"; null is not a struct at all.
  const std::vector<Case> cases = {
      {"task.list_by_epic", json::object(), "serialization error: missing field `epic_name`"},
      {"task.list_by_epic", json::array(),
       "serialization error: invalid length 0, expected struct TaskListByEpicInput with 2 elements"},
      {"task.list_by_sprint", json::array({"S1", nullptr, 3}),
       "serialization error: invalid length 3, expected fewer elements in array"},
      {"task.list_by_sprint",
       {{"sprint_name", 1}},
       "serialization error: invalid type: integer `1`, expected a string"},
      {"task.list_by_sprint", nullptr,
       "serialization error: invalid type: null, expected struct TaskListBySprintInput"},
  };
  for (const auto& c : cases) {
    auto out = run(c.op, c.input);
    ASSERT_FALSE(out) << c.input;
    EXPECT_EQ(out.error().message(), c.message);
  }
}

TEST(TaskListSchemas, InputDocuments) {
  // The status property is shared by both schemas and spliced into each expected text; keys appear
  // sorted because nlohmann::json keeps object keys in order, so "$schema" comes first.
  const std::string status =
      R"("status":{"default":null,"description":"Optional status filter (`todo|in-progress|done|blocked`).",)"
      R"("type":["string","null"]})";
  EXPECT_EQ(
      TaskListByEpicOp().input_schema().dump(),
      R"({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{"epic_name":{)"
      R"("description":"Epic name (matches `tasks.epic` frontmatter mirror in the index).","type":"string"},)" +
          status + R"(},"required":["epic_name"],"title":"TaskListByEpicInput","type":"object"})");
  EXPECT_EQ(
      TaskListBySprintOp().input_schema().dump(),
      R"({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{"sprint_name":{)"
      R"("description":"Sprint name (matches `tasks.sprint` frontmatter mirror in the index).","type":"string"},)" +
          status + R"(},"required":["sprint_name"],"title":"TaskListBySprintInput","type":"object"})");
}

}  // namespace
}  // namespace vostrel::ops::tasks
