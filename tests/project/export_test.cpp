/*
 * Tests project export as one JSON document or as newline-delimited JSON. It covers key order,
 * value shapes, which tasks and docs appear and in what order, scope filtering, and failure on
 * broken files or misplaced folders. The fixture gives the in-memory project a fixed id, name and
 * creation time so whole outputs can be compared. It also creates empty tasks and docs folders,
 * which the tests fill with write_file. Expected texts use a "<root>" marker that is replaced by
 * the temporary path, because exported paths are absolute.
 */
#include "project/export.h"

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/temp_dir.h"

namespace vostrel::project::export_ {
namespace {

namespace stdfs = std::filesystem;

using vostrel::test::write_file;

// Advances past each inserted text, so a replacement that contains the searched text is never
// rescanned. For example, replacing "<root>" with "/tmp/x" steps six characters ahead after each
// hit.
std::string replace_all(std::string text, std::string_view from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// Front matter with an id and a title built from that id, then any extra lines, then a body. Extra
// lines in more must end in a newline.
std::string task_text(std::string_view id, std::string_view more = "") {
  return "---\nid: " + std::string(id) + "\ntitle: Task " + std::string(id) + "\n" + std::string(more) +
         "---\nBody " + std::string(id) + "\n";
}

class Export : public ::testing::Test {
 protected:
  void SetUp() override {
    project_.root = dir_.path();
    project_.record.id = *uuid::parse("018f3a2b-4c5d-7e6f-8a9b-0c1d2e3f4a5b");
    project_.record.name = "Demo";
    project_.record.created_at = *timestamp::parse_rfc3339("2024-03-09T14:05:00Z");
    stdfs::create_directories(dir_.path() / "tasks");
    stdfs::create_directories(dir_.path() / "docs");
  }

  // Records a test failure when export fails and then returns the empty string, so the caller can
  // still compare.
  std::string run(const ExportOptions& options) {
    auto text = export_project(project_, options);
    EXPECT_TRUE(text) << text.error().message();
    return text.value_or("");
  }

  // The ids of the exported tasks, in order, from the NDJSON form.
  std::vector<std::string> task_ids(std::optional<ExportScope> scope) {
    std::vector<std::string> ids;
    const std::string text = run({ExportFormat::Ndjson, false, std::move(scope)});
    std::size_t start = 0;
    // In the scope test, the intro doc never shows up here, so with the second option false the
    // NDJSON holds task lines only.
    for (std::size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1)
      ids.push_back(nlohmann::json::parse(text.substr(start, lf - start))["data"]["metadata"]["id"]);
    return ids;
  }

  test::TempDir dir_;
  Project project_;
};

TEST_F(Export, JsonDocumentShapeAndKeyOrder) {
  write_file(dir_.path() / "tasks" / "T-001.md",
             "---\nid: T-001\ntitle: First\ncreated_at: 2024-03-09T14:05:00.5Z\nowner: ana\n---\nBody\n");
  // Project keys and task metadata keys come in alphabetical order, while the top level keeps
  // project, tasks, docs. The task's created_at of .5 seconds is written with three fraction
  // digits and +00:00, while the project's created_at keeps Z. The unknown front-matter key owner
  // lands in extra.
  const std::string expected = R"x({
  "project": {
    "created_at": "2024-03-09T14:05:00Z",
    "custom_fields": [],
    "id": "018f3a2b-4c5d-7e6f-8a9b-0c1d2e3f4a5b",
    "name": "Demo",
    "schema_version": 2,
    "settings": {},
    "statuses": []
  },
  "tasks": [
    {
      "body": "Body\n",
      "metadata": {
        "assignees": [],
        "checklist": [],
        "completed_at": null,
        "created_at": "2024-03-09T14:05:00.500+00:00",
        "depends_on": [],
        "description": null,
        "due": null,
        "estimated_completion": null,
        "extra": {
          "owner": "ana"
        },
        "id": "T-001",
        "order": null,
        "parent_id": null,
        "priority": "medium",
        "project": null,
        "start_date": null,
        "status": "todo",
        "story_points": null,
        "tags": [],
        "title": "First",
        "updated_at": null
      },
      "path": "<root>/tasks/T-001.md"
    }
  ],
  "docs": []
}
)x";
  EXPECT_EQ(run({ExportFormat::Json, true, std::nullopt}),
            replace_all(expected, "<root>", dir_.path().string()));
}

TEST_F(Export, AnEmptyProjectGivesEmptyListsOrAnEmptyText) {
  // With nothing on disk, the JSON form still holds both empty lists, and NDJSON is empty text
  // rather than a blank line.
  EXPECT_NE(run({ExportFormat::Json, false, std::nullopt}).find("  \"tasks\": [],\n  \"docs\": []\n}\n"),
            std::string::npos);
  EXPECT_EQ(run({ExportFormat::Ndjson, true, std::nullopt}), "");
}

TEST_F(Export, NdjsonLinesHoldDataThenKindForTasksThenTopLevelDocs) {
  write_file(dir_.path() / "tasks" / "T-001.md", task_text("T-001"));
  write_file(dir_.path() / "docs" / "plain.md", "no heading here\n");
  write_file(dir_.path() / "docs" / "guide.md", "---\ntitle: Guide\nid: D-1\n---\n# Other\n");
  write_file(dir_.path() / "docs" / "architecture" / "nested.md", "# Nested\n");
  // All task lines come first, then docs from the top of docs/ in name order, so guide comes
  // before plain and nested.md under architecture/ is left out. A doc's title comes from its
  // front-matter title over its heading. A doc without front matter gets null metadata, and
  // without a heading a null title. Each line has data first, then kind.
  const std::string expected =
      R"x({"data":{"body":"Body T-001\n","metadata":{"assignees":[],"checklist":[],"completed_at":null,"created_at":null,"depends_on":[],"description":null,"due":null,"estimated_completion":null,"extra":{},"id":"T-001","order":null,"parent_id":null,"priority":"medium","project":null,"start_date":null,"status":"todo","story_points":null,"tags":[],"title":"Task T-001","updated_at":null},"path":"<root>/tasks/T-001.md"},"kind":"task"}
{"data":{"body":"# Other\n","metadata":{"assignees":[],"checklist":[],"completed_at":null,"created_at":null,"depends_on":[],"description":null,"due":null,"estimated_completion":null,"extra":{},"id":"D-1","order":null,"parent_id":null,"priority":"medium","project":null,"start_date":null,"status":"todo","story_points":null,"tags":[],"title":"Guide","updated_at":null},"path":"<root>/docs/guide.md","title":"Guide"},"kind":"doc"}
{"data":{"body":"no heading here\n","metadata":null,"path":"<root>/docs/plain.md","title":null},"kind":"doc"}
)x";
  EXPECT_EQ(run({ExportFormat::Ndjson, true, std::nullopt}),
            replace_all(expected, "<root>", dir_.path().string()));
}

TEST_F(Export, TimesUseTheOffsetFormWhileChecklistItemsUseZ) {
  write_file(
      dir_.path() / "tasks" / "T-001.md",
      task_text("T-001",
                "status: done\ncompleted_at: 2024-03-09T14:05:00Z\nupdated_at: 2024-03-09T14:05:00.000001Z\n"
                "due: 2024-04-01\nstory_points: 3\nparent_id: EPIC-001\n"
                "checklist:\n  - id: 018f3a2b-4c5d-7e6f-8a9b-0c1d2e3f4a5b\n    text: Check\n    done: true\n"
                "    completed_at: 2024-03-09T14:05:00.250Z\n"
                "attachments: []\nsprint: Sprint 1\nepic: MVP\n"));
  // Task-level times use +00:00 and keep their fraction digits (.000001), while checklist items
  // keep the Z form and due stays a plain date.
  const nlohmann::json m =
      nlohmann::json::parse(run({ExportFormat::Json, false, std::nullopt}))["tasks"][0]["metadata"];
  // Twenty metadata keys, the same set as in the key-order test. attachments, sprint and epic are
  // dropped from both the metadata and extra.
  EXPECT_EQ(m.size(), 20u);
  EXPECT_EQ(m["completed_at"], "2024-03-09T14:05:00+00:00");
  EXPECT_EQ(m["updated_at"], "2024-03-09T14:05:00.000001+00:00");
  EXPECT_EQ(
      m["checklist"].dump(),
      R"([{"completed_at":"2024-03-09T14:05:00.250Z","done":true,"id":"018f3a2b-4c5d-7e6f-8a9b-0c1d2e3f4a5b","text":"Check"}])");
  EXPECT_EQ(m["due"], "2024-04-01");
  EXPECT_EQ(m["story_points"], 3);
  EXPECT_EQ(m["parent_id"], "EPIC-001");
  for (const char* left_out : {"attachments", "sprint", "epic"}) {
    EXPECT_FALSE(m.contains(left_out)) << left_out;
    EXPECT_FALSE(m["extra"].contains(left_out)) << left_out;
  }
}

TEST_F(Export, ScopeFiltersTasksOnlyAndTasksComeInNameByteOrder) {
  write_file(dir_.path() / "tasks" / "T-2.md", task_text("T-2", "tags: [b]\n"));
  write_file(dir_.path() / "tasks" / "T-10.md", task_text("T-10", "tags: [a]\n"));
  write_file(dir_.path() / "tasks" / "T-3.md", task_text("T-3", "status: done\ntags: [b, A]\n"));
  write_file(dir_.path() / "tasks" / "T-4.md", task_text("T-4"));
  write_file(dir_.path() / "docs" / "intro.md", "# Intro\n");
  using Ids = std::vector<std::string>;
  using List = std::vector<std::string>;
  // Task file names sort by bytes, so T-10 comes before T-2 because '1' < '2'.
  EXPECT_EQ(task_ids(std::nullopt), (Ids{"T-10", "T-2", "T-3", "T-4"}));
  // A task must match one listed status and carry one listed tag. T-3 has tag b but status done,
  // so only T-2 remains.
  EXPECT_EQ(task_ids(ExportScope{List{"todo"}, List{"b", "c"}}), (Ids{"T-2"}));
  // Tag matching is case-sensitive: B matches nothing, and A matches only T-3. An empty tag list
  // matches no task, while a missing list filters nothing.
  EXPECT_EQ(task_ids(ExportScope{std::nullopt, List{"B"}}), Ids{});
  EXPECT_EQ(task_ids(ExportScope{std::nullopt, List{"A"}}), (Ids{"T-3"}));
  EXPECT_EQ(task_ids(ExportScope{List{"done", "todo"}, std::nullopt}), (Ids{"T-10", "T-2", "T-3", "T-4"}));
  EXPECT_EQ(task_ids(ExportScope{std::nullopt, List{}}), Ids{});

  // An empty status list removes every task, yet the doc is still exported, because the scope
  // applies to tasks only.
  const nlohmann::json bundle =
      nlohmann::json::parse(run({ExportFormat::Json, true, ExportScope{List{}, std::nullopt}}));
  EXPECT_TRUE(bundle["tasks"].empty());
  ASSERT_EQ(bundle["docs"].size(), 1u);
  EXPECT_EQ(bundle["docs"][0]["title"], "Intro");
}

TEST_F(Export, AnyBrokenFileFailsTheWholeExportEvenWhenScopedOut) {
  write_file(dir_.path() / "tasks" / "T-001.md", task_text("T-001"));
  write_file(dir_.path() / "tasks" / "T-002.md", "---\nid: T-002\n---\nno title\n");
  auto scoped = export_project(
      project_, {ExportFormat::Json, false, ExportScope{std::vector<std::string>{"nothing"}, std::nullopt}});
  ASSERT_FALSE(scoped);
  EXPECT_EQ(scoped.error().kind(), error::ErrorKind::Parse);
  EXPECT_EQ(scoped.error().path(), (dir_.path() / "tasks" / "T-002.md").string());
}

// git keeps no empty folder: a clone made before the first task or
// document lacks the folder, and exports as an empty one does.
TEST_F(Export, MissingFoldersExportAsEmptyOnes) {
  // Outputs for three option sets are recorded with empty folders and compared again after the
  // folders are removed. The closing checks show that export does not recreate the folders.
  const std::vector<ExportOptions> forms = {{ExportFormat::Json, true, std::nullopt},
                                            {ExportFormat::Json, false, std::nullopt},
                                            {ExportFormat::Ndjson, true, std::nullopt}};
  std::vector<std::string> with_empty_folders;
  for (const auto& options : forms) with_empty_folders.push_back(run(options));
  // stdfs::remove succeeds here because both folders are still empty.
  stdfs::remove(dir_.path() / "docs");
  stdfs::remove(dir_.path() / "tasks");
  for (std::size_t i = 0; i < forms.size(); ++i) EXPECT_EQ(run(forms[i]), with_empty_folders[i]) << i;
  EXPECT_FALSE(stdfs::exists(dir_.path() / "tasks"));
  EXPECT_FALSE(stdfs::exists(dir_.path() / "docs"));
}

TEST_F(Export, AFileWhereAFolderBelongsIsAnFsErrorNamingIt) {
  // Replaces each folder with a regular file of the same name.
  for (const char* folder : {"tasks", "docs"}) {
    stdfs::remove(dir_.path() / folder);
    write_file(dir_.path() / folder, "not a folder\n");
  }
  const auto refusal = [&](const char* folder) {
    return "filesystem error at " + (dir_.path() / folder).string() + ": Not a directory (os error 20)";
  };
  // With both folders replaced, the tasks folder is the one reported, so tasks are read before
  // docs.
  auto tasks = export_project(project_, {ExportFormat::Json, true, std::nullopt});
  ASSERT_FALSE(tasks);
  EXPECT_EQ(tasks.error().message(), refusal("tasks"));
  stdfs::remove(dir_.path() / "tasks");
  auto docs = export_project(project_, {ExportFormat::Ndjson, true, std::nullopt});
  ASSERT_FALSE(docs);
  EXPECT_EQ(docs.error().message(), refusal("docs"));
  // With the tasks file gone and the docs file still in place, the second option false succeeds
  // with empty NDJSON, so docs are not read in that case.
  EXPECT_EQ(run({ExportFormat::Ndjson, false, std::nullopt}), "");
}

}  // namespace
}  // namespace vostrel::project::export_
