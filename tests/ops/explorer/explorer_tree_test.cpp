// "explorer.tree": the five sections, each kind of node, the documents walk,
// refusals and the published schemas.
#include <cerrno>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fs/env.h"
#include "json/schema.h"
#include "ops/audit_writers.h"
#include "ops/explorer/docs_tree.h"
#include "ops/explorer/explorer_fixture.h"
#include "ops/explorer/explorer_tree.h"
#include "ops/explorer/tree_fixture.h"
#include "support/faulty_file_system.h"
#include "timestamp/timestamp.h"

namespace vostrel::ops::explorer::testing {
namespace {

// Runs "explorer.tree" against the project under root(), with a clock pinned to 2024-06-10T23:30Z
// so that sprint progress is fixed. It also keeps a temporary folder outside the project, which
// tests point links at to check that the walk never leaves the project.
class ExplorerTree : public ExplorerFixture {
 protected:
  // Writes relative to the project root without indexing, unlike add_doc. A test whose
  // expectations read the index, such as epic progress, must call full_reindex itself after
  // writing.
  void write(const std::string& rel, const std::string& text) { test::write_file(root() / rel, text); }

  // The section at `index` of a fresh tree.
  json section(std::size_t index) {
    // Each call runs the whole operation anew, so files written since the last call are seen. The
    // output is an array of the five sections in the order Tasks, Epics, Sprints, Milestones,
    // Docs, so index 0 is Tasks and 4 is Docs.
    auto out = run("explorer.tree", json::object());
    EXPECT_TRUE(out) << out.error().message();
    // The expectation above has already reported the failure. A null value is returned so that the
    // caller's lookups find nothing rather than reading an error result.
    if (!out) return json();
    return (*out)[index];
  }

  // Expected node dumps carry size_bytes, the size of the entity's source file. This splices the
  // real on-disk size into the expected text, so no count is hardcoded that would change with the
  // bytes written.
  std::string size_of(const std::string& rel) {
    return std::to_string(std::filesystem::file_size(root() / rel));
  }

  // Today is 2024-06-10 (UTC) while this lives.
  timestamp::ScopedClock clock_{[] { return *timestamp::parse_rfc3339("2024-06-10T23:30:00Z"); }};
  // Lies outside the project root. Link targets and content that must never appear in the tree go
  // here.
  test::TempDir outside_;
};

// With none of the five folders present, the tree still succeeds and lists every section, each
// empty, rather than failing on a missing folder.
TEST_F(ExplorerTree, WithoutEntityFoldersEverySectionIsEmpty) {
  for (const char* folder : {"tasks", "epics", "sprints", "milestones", "docs"}) {
    std::filesystem::remove_all(root() / folder);
  }
  auto out = run("explorer.tree", json::object());
  ASSERT_TRUE(out) << out.error().message();
  // Keys come out alphabetically because nlohmann::json objects are sorted maps. Section nodes
  // write id and title as null but leave out size_bytes, status and the timestamps entirely, so
  // the dump comparison also checks which optional fields are omitted.
  EXPECT_EQ(
      out->dump(),
      R"x([{"children":[],"id":null,"kind":"section","metadata":{},"name":"Tasks","rel_path":"tasks","title":null},)x"
      R"x({"children":[],"id":null,"kind":"section","metadata":{},"name":"Epics","rel_path":"epics","title":null},)x"
      R"x({"children":[],"id":null,"kind":"section","metadata":{},"name":"Sprints","rel_path":"sprints","title":null},)x"
      R"x({"children":[],"id":null,"kind":"section","metadata":{},"name":"Milestones","rel_path":"milestones","title":null},)x"
      R"x({"children":[],"id":null,"kind":"section","metadata":{},"name":"Docs","rel_path":"docs","title":null}])x");
}

TEST_F(ExplorerTree, TaskNodesWithTheirAttachmentsInTitleOrder) {
  // T-001 fills every task field. Its first attachment id is in upper case, and the third
  // attachment's time has a fractional second. The expected node shows ids lower-cased and times
  // rewritten with a +00:00 offset, with milliseconds only where a fraction was given (.25 becomes
  // .250).
  write("tasks/T-001.md", R"x(---
id: T-001
title: beta
status: done
priority: high
story_points: 3
due: 2024-07-01
start_date: 2024-06-01
completed_at: 2024-06-05T10:00:00Z
tags:
  - ui
assignees:
  - ana
depends_on:
  - T-002
attachments:
  - id: 0190A6B2-7C00-7000-8000-000000000003
    filename: diagram.PNG
    rel_path: attachments/T-001/diagram.PNG
    size_bytes: 4
    content_type: image/png
    added_by: me
    added_at: 2025-03-01T10:00:00Z
  - id: 0190a6b2-7c00-7000-8000-000000000004
    filename: notes
    rel_path: attachments/T-001/notes
    size_bytes: 2
    added_by: me
    added_at: 2025-03-01T10:00:00Z
  - id: 0190a6b2-7c00-7000-8000-000000000005
    filename: report.pdf
    rel_path: attachments/T-001/report.pdf
    size_bytes: 9
    added_by: me
    added_at: 2025-03-01T10:00:00.25Z
epic: Content
sprint: S1
created_at: 2024-06-01T09:00:00Z
updated_at: 2024-06-02T09:00:00.5Z
---
Body
)x");
  // "Alpha" and "alpha" differ only in case, and both land before "beta". Titles therefore sort
  // ignoring case, with "Alpha" first of the pair.
  write("tasks/T-002.md", "---\nid: T-002\ntitle: Alpha\n---\n");
  write("tasks/T-003.md", "---\nid: T-003\ntitle: alpha\n---\n");
  // A task in a subfolder is still listed, but its rel_path drops the subfolder: it becomes
  // "tasks/T-009", the section name joined to the file's stem.
  write("tasks/archive/T-009.md", "---\nid: T-009\ntitle: gamma\n---\n");
  // The id in the front matter is T-050, yet the node's rel_path is "tasks/notes". rel_path is
  // built from the file stem, not from the id.
  write("tasks/notes.md", "---\nid: T-050\ntitle: delta\n---\n");
  // A file without front matter, and a file whose name starts with a dot, produce no node at all.
  // Neither appears in the expected order, and neither fails the tree.
  write("tasks/broken.md", "no front matter\n");
  write("tasks/.hidden.md", "---\nid: T-099\ntitle: hidden\n---\n");

  json tasks = section(0);
  std::vector<std::string> order;
  for (const auto& node : tasks["children"]) {
    order.push_back(node["name"].get<std::string>() + " " + node["rel_path"].get<std::string>());
  }
  // Five nodes for seven files: broken.md and .hidden.md are skipped.
  EXPECT_EQ(order, (std::vector<std::string>{"Alpha tasks/T-002", "alpha tasks/T-003", "beta tasks/T-001",
                                             "delta tasks/notes", "gamma tasks/T-009"}));
  // T-001 sorts third. Its attachments become child nodes, each kinded by extension (PNG is image,
  // no extension is file, pdf is pdf) and carrying the task id in metadata. The task's metadata
  // counts attachments (3) and depends_on entries (1); checklist_count is 0 because the front
  // matter has no checklist.
  EXPECT_EQ(
      tasks["children"][2].dump(),
      R"x({"children":[)x"
      R"x({"children":[],"created_at":"2025-03-01T10:00:00+00:00","id":"0190a6b2-7c00-7000-8000-000000000003","kind":"image","metadata":{"content_type":"image/png","task_id":"T-001"},"name":"diagram.PNG","rel_path":"attachments/T-001/diagram.PNG","size_bytes":4,"title":null},)x"
      R"x({"children":[],"created_at":"2025-03-01T10:00:00+00:00","id":"0190a6b2-7c00-7000-8000-000000000004","kind":"file","metadata":{"content_type":null,"task_id":"T-001"},"name":"notes","rel_path":"attachments/T-001/notes","size_bytes":2,"title":null},)x"
      R"x({"children":[],"created_at":"2025-03-01T10:00:00.250+00:00","id":"0190a6b2-7c00-7000-8000-000000000005","kind":"pdf","metadata":{"content_type":null,"task_id":"T-001"},"name":"report.pdf","rel_path":"attachments/T-001/report.pdf","size_bytes":9,"title":null}],)x"
      R"x("created_at":"2024-06-01T09:00:00+00:00","id":"T-001","kind":"task",)x"
      R"x("metadata":{"assignees":["ana"],"attachment_count":3,"checklist_count":0,"completed_at":"2024-06-05T10:00:00+00:00","depends_on_count":1,"due":"2024-07-01","epic":"Content","priority":"high","sprint":"S1","start_date":"2024-06-01","story_points":3,"tags":["ui"]},)x"
      R"x("name":"beta","rel_path":"tasks/T-001","size_bytes":)x" +
          size_of("tasks/T-001.md") +
          R"x(,"status":"done","title":"beta","updated_at":"2024-06-02T09:00:00.500+00:00"})x");
  EXPECT_EQ(
      tasks["children"][0].dump(),
      R"x({"children":[],"id":"T-002","kind":"task",)x"
      R"x("metadata":{"assignees":[],"attachment_count":0,"checklist_count":0,"completed_at":null,"depends_on_count":0,"due":null,"epic":null,"priority":"medium","sprint":null,"start_date":null,"story_points":null,"tags":[]},)x"
      R"x("name":"Alpha","rel_path":"tasks/T-002","size_bytes":)x" +
          size_of("tasks/T-002.md") + R"x(,"status":"todo","title":"Alpha"})x");
}

TEST_F(ExplorerTree, EpicSprintAndMilestoneNodes) {
  // The colour is quoted because an unquoted # starts a YAML comment.
  write("epics/E-001.md",
        "---\nid: E-001\nname: Content\ncolor: \"#ff0000\"\ncreated_at: 2024-06-01T00:00:00Z\n---\n");
  write("epics/E-002.md", "---\nid: E-002\nname: backlog\nstatus: active\ndescription: Later\n---\n");
  // Unlike tasks, an epic in a subfolder is not listed: the section below holds two epics, not
  // three.
  write("epics/nested/E-003.md", "---\nid: E-003\nname: Nested\n---\n");
  // Three tasks name the epic "Content" and one names it by its id "E-001". The expected
  // total_tasks of 3 shows that tasks are matched to an epic by name only.
  write("tasks/T-001.md", "---\nid: T-001\ntitle: a\nstatus: done\nepic: Content\n---\n");
  write("tasks/T-002.md", "---\nid: T-002\ntitle: b\nepic: Content\n---\n");
  write("tasks/T-003.md", "---\nid: T-003\ntitle: c\nepic: Content\n---\n");
  write("tasks/T-004.md", "---\nid: T-004\ntitle: d\nepic: E-001\n---\n");
  // With the clock on June 10: S-001 runs across that day, S-002 starts the next day, S-003 ended
  // in May and is closed, and S-004 has an end date before its start date.
  write("sprints/S-001.md",
        "---\nid: S-001\nname: Running\nstart_date: 2024-06-01\nend_date: 2024-06-14\n---\n");
  write("sprints/S-002.md",
        "---\nid: S-002\nname: next\nstart_date: 2024-06-11\nend_date: 2024-06-20\n---\n");
  write("sprints/S-003.md",
        "---\nid: S-003\nname: Old\nstart_date: 2024-05-01\nend_date: 2024-05-10\nstatus: closed\n---\n");
  write("sprints/S-004.md", "---\nid: S-004\nname: Odd\nstart_date: 2024-06-05\nend_date: 2024-06-01\n---\n");
  write("milestones/M-001.md", "---\nid: M-001\nname: Launch\ndate: 2024-07-01\n---\n");
  write("milestones/M-002.md", "---\nid: M-002\nname: Beta\ndate: 2024-06-20\nparent_id: E-001\n---\n");
  // Epic progress is read from the index, and write() does not index, so the index is rebuilt from
  // the files first.
  ASSERT_TRUE(ctx().indexer.full_reindex(ctx().project));

  // Epics sort by name ignoring case, so "backlog" (E-002) comes before "Content" (E-001).
  json epics = section(1);
  ASSERT_EQ(epics["children"].size(), 2u);
  // E-002 has no tasks, so its progress is 0 of 0 with progress_pct 0.0, not a division by zero.
  // E-002 has a status, so it is written; E-001 has none, and its node has no status key.
  EXPECT_EQ(
      epics["children"][0].dump(),
      R"x({"children":[],"id":"E-002","kind":"epic","metadata":{"color":null,"description":"Later","progress":{"done_tasks":0,"progress_pct":0.0,"total_tasks":0}},)x"
      R"x("name":"backlog","rel_path":"epics/E-002","size_bytes":)x" +
          size_of("epics/E-002.md") + R"x(,"status":"active","title":"backlog"})x");
  // One of Content's three tasks is done: 1/3 = 33.33…%, given to one decimal as 33.3.
  EXPECT_EQ(
      epics["children"][1].dump(),
      R"x({"children":[],"created_at":"2024-06-01T00:00:00+00:00","id":"E-001","kind":"epic","metadata":{"color":"#ff0000","description":null,"progress":{"done_tasks":1,"progress_pct":33.3,"total_tasks":3}},)x"
      R"x("name":"Content","rel_path":"epics/E-001","size_bytes":)x" +
          size_of("epics/E-001.md") + R"x(,"title":"Content"})x");

  // Sprints sort by name ignoring case: next, Odd, Old, Running.
  json sprints = section(2);
  std::vector<std::string> progress;
  for (const auto& node : sprints["children"]) {
    progress.push_back(node["name"].get<std::string>() + " " + node["metadata"]["progress"].dump());
  }
  // Running spans June 1 to 14, which is 14 days counting both ends; June 10 is day 10, and 10/14
  // gives 71.4%. next has not started, yet it reports day 1 and 1/10 = 10.0%. Old ended in May:
  // its day is held at its 10 days, at 100%, and it is overdue. Odd ends before it starts, so it
  // counts as a single day and is already overdue at 100%.
  EXPECT_EQ(
      progress,
      (std::vector<std::string>{
          R"x(next {"day":1,"is_active":false,"is_overdue":false,"not_started":true,"progress_pct":10.0,"total_days":10})x",
          R"x(Odd {"day":1,"is_active":false,"is_overdue":true,"not_started":false,"progress_pct":100.0,"total_days":1})x",
          R"x(Old {"day":10,"is_active":false,"is_overdue":true,"not_started":false,"progress_pct":100.0,"total_days":10})x",
          R"x(Running {"day":10,"is_active":true,"is_overdue":false,"not_started":false,"progress_pct":71.4,"total_days":14})x"}));
  // The closed status is reported as given and does not change the overdue flag.
  EXPECT_EQ(
      sprints["children"][2].dump(),
      R"x({"children":[],"id":"S-003","kind":"sprint","metadata":{"end_date":"2024-05-10","progress":{"day":10,"is_active":false,"is_overdue":true,"not_started":false,"progress_pct":100.0,"total_days":10},"start_date":"2024-05-01"},)x"
      R"x("name":"Old","rel_path":"sprints/S-003","size_bytes":)x" +
          size_of("sprints/S-003.md") + R"x(,"status":"closed","title":"Old"})x");

  json milestones = section(3);
  // Milestones keep their date and an optional parent_id, which is null when absent. Beta comes
  // before Launch; here name order and date order agree.
  EXPECT_EQ(
      milestones["children"].dump(),
      R"x([{"children":[],"id":"M-002","kind":"milestone","metadata":{"date":"2024-06-20","parent_id":"E-001"},"name":"Beta","rel_path":"milestones/M-002","size_bytes":)x" +
          size_of("milestones/M-002.md") +
          R"x(,"title":"Beta"},{"children":[],"id":"M-001","kind":"milestone","metadata":{"date":"2024-07-01","parent_id":null},"name":"Launch","rel_path":"milestones/M-001","size_bytes":)x" +
          size_of("milestones/M-001.md") + R"x(,"title":"Launch"}])x");
}

TEST_F(ExplorerTree, EpicCountsAreZeroWhenTheIndexMutexIsPoisoned) {
  write("epics/E-001.md", "---\nid: E-001\nname: Content\n---\n");
  write("tasks/T-001.md", "---\nid: T-001\ntitle: a\nstatus: done\nepic: Content\n---\n");
  ASSERT_TRUE(ctx().indexer.full_reindex(ctx().project));
  // A lock guard that is alive while an exception leaves its scope poisons the index mutex. The
  // catch swallows the exception, so the test goes on with the index unusable.
  try {
    auto conn = ctx().indexer.lock();
    throw std::runtime_error("poison");
  } catch (const std::runtime_error&) {
  }
  // From here on, every attempt to lock the index fails.
  ASSERT_FALSE(ctx().indexer.lock());
  runner::NoopAudit audit;
  // The operation is executed directly, with an audit sink that records nothing.
  auto out = ExplorerTreeOp().execute(ctx(), json::object(), audit);
  ASSERT_TRUE(out) << out.error().message();
  // The tree is still built. The epic whose only task is done reports 0 of 0, so an index that
  // cannot be locked turns epic counts into zeros instead of failing the operation.
  EXPECT_EQ((*out)[1]["children"][0]["metadata"]["progress"].dump(),
            R"x({"done_tasks":0,"progress_pct":0.0,"total_tasks":0})x");
}

TEST_F(ExplorerTree, DocsSectionClassifiesEveryFile) {
  // .DS_Store and .obsidian/x.md start with a dot and are absent from the expected output, as is
  // the .obsidian folder itself.
  const std::pair<const char*, const char*> files[] = {
      {"A/x.md", "# X\n"},          {"a.txt", "abc"},   {"App.svelte", "<p/>"},
      {"archive.tar.gz", "gz"},     {"b.md", "# B\n"},  {"data.TSV", "a\tb"},
      {"Makefile", "all:"},         {"notes.", "n"},    {"photo.JPG", "jpg"},
      {"README.MD", "# Read me\n"}, {".DS_Store", "x"}, {".obsidian/x.md", "# O\n"},
  };
  for (const auto& [rel, text] : files) {
    test::write_file(docs() / rel, text);
    // Every expected updated_at is 12:00 UTC on June 10, the time set_mtime leaves on each file,
    // so the dump does not depend on when the files were written.
    set_mtime(docs() / rel);
  }
  // Builds the expected dump of a top-level file. rel_path equals the name, id is null, metadata
  // is empty, and title is passed as raw JSON text: either null or a quoted string.
  auto leaf = [](const char* name, const char* kind, int size, const char* title) {
    return std::string(R"x({"children":[],"id":null,"kind":")x") + kind + R"x(","metadata":{},"name":")x" +
           name + R"x(","rel_path":")x" + name + R"x(","size_bytes":)x" + std::to_string(size) +
           R"x(,"title":)x" + title + R"x(,"updated_at":"2024-06-10T12:00:00+00:00"})x";
  };
  // Folder A comes first, then files by name ignoring case. Only Markdown files get a title, taken
  // from the first heading ("# Read me" gives "Read me"). archive.tar.gz is "file" because only
  // the last extension, gz, counts; notes. and Makefile have no extension. The folder node has no
  // size_bytes or updated_at.
  EXPECT_EQ(
      section(4)["children"].dump(),
      R"x([{"children":[{"children":[],"id":null,"kind":"doc","metadata":{},"name":"x.md","rel_path":"A/x.md","size_bytes":4,"title":"X","updated_at":"2024-06-10T12:00:00+00:00"}],)x"
      R"x("id":null,"kind":"folder","metadata":{},"name":"A","rel_path":"A","title":null},)x" +
          leaf("a.txt", "file", 3, "null") + "," + leaf("App.svelte", "code", 4, "null") + "," +
          leaf("archive.tar.gz", "file", 2, "null") + "," + leaf("b.md", "doc", 4, R"("B")") + "," +
          leaf("data.TSV", "csv", 3, "null") + "," + leaf("Makefile", "file", 4, "null") + "," +
          leaf("notes.", "file", 1, "null") + "," + leaf("photo.JPG", "image", 3, "null") + "," +
          leaf("README.MD", "doc", 10, R"("Read me")") + "]");
}

// The link back to an ancestor ends the walk instead of looping; the links
// leading out of the project are not followed.
TEST_F(ExplorerTree, DocsWalkEndsAndStaysInside) {
  // Lays out the documents, the link back to an ancestor, and the links that point into outside_.
  write_tree_fixture(docs(), outside_.path());
  json docs_section = section(4);
  std::vector<std::string> paths;
  // Collects rel_path:kind in pre-order, so each folder appears just before its contents.
  std::function<void(const json&)> collect = [&](const json& nodes) {
    for (const auto& node : nodes) {
      paths.push_back(node["rel_path"].get<std::string>() + ":" + node["kind"].get<std::string>());
      collect(node["children"]);
    }
  };
  collect(docs_section["children"]);
  // Within a folder, subfolders come first, then files by name ignoring case. Émile.md follows
  // Zeta.md, so a name beginning with a non-ASCII letter sorts after the ASCII ones. The empty
  // folder is kept, and no link appears, nor anything behind one.
  EXPECT_EQ(paths,
            (std::vector<std::string>{"a:folder", "a/deep:folder", "a/deep/x.md:doc", "a/deep/Ünder.md:doc",
                                      "a/notes.md:doc", "B:folder", "B/Beta.md:doc", "empty:folder",
                                      "a.txt:file", "Alpha.md:doc", "alpha.md:doc", "b.md:doc",
                                      "README.MD:doc", "Zeta.md:doc", "Émile.md:doc"}));
}

TEST_F(ExplorerTree, ADocsFolderThatIsAFileFailsTheTree) {
  std::filesystem::remove_all(docs());
  test::write_file(docs(), "not a folder");
  auto out = run("explorer.tree", json::object());
  ASSERT_FALSE(out);
  // A docs path that exists but is a file fails the whole tree with the OS error ENOTDIR (20). A
  // missing docs folder, by contrast, gives an empty section.
  EXPECT_EQ(out.error().message(), "filesystem error at " + docs_text() + ": Not a directory (os error 20)");
}

// A folder under "tasks" that is there but cannot be listed fails the tree
// naming it, as one under the documents folder does, rather than showing a
// Tasks section without its tasks.
TEST_F(ExplorerTree, ATaskFolderThatCannotBeListedFailsTheTree) {
  // One task sits at the top and one in a subfolder, so both the folder itself and a nested one
  // can be made unlistable.
  write("tasks/T-001.md", "---\nid: T-001\ntitle: One\n---\n");
  write("tasks/sub/T-002.md", "---\nid: T-002\ntitle: Two\n---\n");
  for (const char* folder : {"tasks", "tasks/sub"}) {
    SCOPED_TRACE(folder);
    // Each pass gets a fresh faulty file system that fails reads of just this folder with EACCES.
    // ScopedFileSystem keeps it in force until the pass ends, so the next pass starts from a
    // working one.
    test::FaultyFileSystem faulty;
    faulty.fail_reads_of(root() / folder, EACCES);
    const vostrel::fs::env::ScopedFileSystem in_force(faulty);
    auto out = run("explorer.tree", json::object());
    ASSERT_FALSE(out);
    // The message names the exact folder that could not be listed.
    EXPECT_EQ(out.error().message(),
              "filesystem error at " + (root() / folder).string() + ": Permission denied (os error 13)");
  }
}

TEST_F(ExplorerTree, KindFoldersLeadingOutOfTheProjectAreNotWalked) {
  // Content outside the project that would show up if the links made below were followed.
  test::write_file(outside_.path() / "tasks" / "T-001.md", "---\nid: T-001\ntitle: secret\n---\n");
  test::write_file(outside_.path() / "docs" / "secret.md", "# Secret\n");
  for (const char* folder : {"tasks", "docs"}) {
    std::filesystem::remove_all(root() / folder);
    // The tasks and docs folders themselves become links to folders outside the project.
    std::filesystem::create_directory_symlink(outside_.path() / folder, root() / folder);
  }
  // Both sections come back empty rather than failing: a kind folder that leads out of the project
  // is treated as holding nothing.
  EXPECT_EQ(section(0)["children"].dump(), "[]");
  EXPECT_EQ(section(4)["children"].dump(), "[]");

  test::write_file(outside_.path() / "E-009.md", "---\nid: E-009\nname: Secret\n---\n");
  // A single epic file that links to a file outside is skipped too, even though the epics folder
  // itself is real.
  std::filesystem::create_symlink(outside_.path() / "E-009.md", root() / "epics" / "E-009.md");
  EXPECT_EQ(section(1)["children"].dump(), "[]");
}

TEST_F(ExplorerTree, InputForms) {
  auto whole = run("explorer.tree", json::object());
  ASSERT_TRUE(whole);
  // Every accepted form gives the same tree as {}: an empty array, a one-element array, a root_rel
  // value and an unknown key. root_rel changes nothing.
  for (const char* accepted : {R"([])", R"({"root_rel": "guides"})", R"(["guides"])", R"({"x": 1})"}) {
    auto out = run("explorer.tree", json::parse(accepted));
    ASSERT_TRUE(out) << accepted;
    EXPECT_EQ(*out, *whole) << accepted;
  }
  // Only an object, or an array of at most one string, parses. null, scalars, a non-string
  // root_rel and a longer array are refused with a serialization error naming what was expected.
  const std::pair<const char*, const char*> refused[] = {
      {R"(null)", "serialization error: invalid type: null, expected struct ExplorerTreeInput"},
      {R"(5)", "serialization error: invalid type: integer `5`, expected struct ExplorerTreeInput"},
      {R"("a")", "serialization error: invalid type: string \"a\", expected struct ExplorerTreeInput"},
      {R"({"root_rel": 5})", "serialization error: invalid type: integer `5`, expected a string"},
      {R"(["a", "b"])", "serialization error: invalid length 2, expected fewer elements in array"},
  };
  for (const auto& [input, message] : refused) {
    auto out = run("explorer.tree", json::parse(input));
    ASSERT_FALSE(out) << input;
    EXPECT_EQ(out.error().message(), message) << input;
  }
}

TEST(ExplorerClassify, ByLowerCasedLastExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.md", "doc"},
      {"README.MD", "doc"},
      {"photo.JPG", "image"},
      {"x.avif", "image"},
      {"v.M4V", "video"},
      {"r.pdf", "pdf"},
      {"data.TSV", "csv"},
      {"d.csv", "csv"},
      {"App.svelte", "code"},
      {"c.yml", "code"},
      {"Makefile", "file"},
      {"notes.", "file"},
      {"archive.tar.gz", "file"},
      {".md", "doc"},
      {"x.docx", "file"},
  };
  // kind_word turns the classification into the word used in nodes. The kind follows the last
  // extension, compared lower-cased: ".md" with no stem is still doc, and gz decides
  // archive.tar.gz. An unlisted extension such as docx, a trailing dot, or no extension at all
  // gives "file".
  for (const auto& [name, kind] : cases) EXPECT_EQ(kind_word(classify_ext(name)), kind) << name;
}

TEST(ExplorerTreeSchemas, InputAndOutputDocuments) {
  ExplorerTreeOp op;
  // The tree only reads, so it declares itself ReadOnly.
  EXPECT_EQ(op.side_effect_class(), runner::SideEffectClass::ReadOnly);
  // root_rel is optional and nullable, and it defaults to null. No property is required.
  EXPECT_EQ(
      op.input_schema().dump(),
      R"x({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{"root_rel":{"default":null,)x"
      R"x("description":"Reserved for a future docs-scoped view. Ignored in v1 — `explorer.tree`\nalways returns the full workspace tree.",)x"
      R"x("type":["string","null"]}},"title":"ExplorerTreeInput","type":"object"})x");
  // The output is an array whose items refer to the ExplorerNode definition kept under $defs.
  const json out = op.output_schema();
  EXPECT_EQ(out["title"], "Array_of_ExplorerNode");
  EXPECT_EQ(out["items"].dump(), R"x({"$ref":"#/$defs/ExplorerNode"})x");
  // "section" is split out as a const of its own, beside the enum of the other thirteen kinds.
  EXPECT_EQ(
      out["$defs"]["ExplorerNodeKind"].dump(),
      R"x({"description":"Kind discriminant for a node in the unified workspace tree returned by\n`explorer.tree`. Covers the synthetic `Section` grouping nodes, the four\nfirst-class entities, task attachments, real docs folders/files, plus the\nextension-classified leaf kinds the details pane uses to pick an icon.",)x"
      R"x("oneOf":[{"enum":["folder","doc","task","epic","sprint","milestone","image","video","pdf","csv","code","file","attachment"],"type":"string"},)x"
      R"x({"const":"section","description":"Synthetic top-level grouping (Tasks / Epics / Sprints / Milestones / Docs).","type":"string"}]})x");
  // Only name, rel_path, kind, metadata and children are required. The other fields may be absent,
  // as in the nodes above that leave them out. children refers back to this same definition.
  EXPECT_EQ(
      out["$defs"]["ExplorerNode"].dump(),
      R"x({"description":"One node in the unified workspace tree.","properties":{)x"
      R"x("children":{"items":{"$ref":"#/$defs/ExplorerNode"},"type":"array"},)x"
      R"x("created_at":{"type":["string","null"]},)x"
      R"x("id":{"description":"UUID for task/epic/sprint/milestone/attachment nodes; `None` otherwise.","type":["string","null"]},)x"
      R"x("kind":{"$ref":"#/$defs/ExplorerNodeKind"},)x"
      R"x("metadata":{"description":"Kind-specific fields the details pane reads."},)x"
      R"x("name":{"type":"string"},)x"
      R"x("rel_path":{"description":"For docs folders/files this is the docs-relative path; for entities it is\n`\"tasks/<id>\"` | `\"epics/<id>\"` | `\"sprints/<id>\"` | `\"milestones/<id>\"`;\nfor sections it is the bare section id (`\"tasks\"`, `\"docs\"`, …).","type":"string"},)x"
      R"x("size_bytes":{"format":"uint64","minimum":0,"type":["integer","null"]},)x"
      R"x("status":{"type":["string","null"]},"title":{"type":["string","null"]},"updated_at":{"type":["string","null"]}},)x"
      R"x("required":["name","rel_path","kind","metadata","children"],"type":"object"})x");
}

// As published types of their own, the node records refer to themselves as
// the root and keep only their kind under "$defs".
TEST(ExplorerTreeSchemas, NodeTypeDocumentsReferToThemselves) {
  // Published on its own, ExplorerNode is the root, so children refer to "#", and $defs keeps only
  // ExplorerNodeKind.
  const json explorer = vostrel::json::schema_document(vostrel::json::record_of<ExplorerNode>());
  EXPECT_EQ(explorer["properties"]["children"].dump(), R"x({"items":{"$ref":"#"},"type":"array"})x");
  EXPECT_EQ(explorer["$defs"].size(), 1u);
  EXPECT_TRUE(explorer["$defs"].contains("ExplorerNodeKind"));
  EXPECT_EQ(explorer["title"], "ExplorerNode");
  // DocTreeNode behaves the same way, and its kinds are only folder and doc.
  const json docs = vostrel::json::schema_document(vostrel::json::record_of<DocTreeNode>());
  EXPECT_EQ(docs["properties"]["children"].dump(), R"x({"items":{"$ref":"#"},"type":"array"})x");
  EXPECT_EQ(docs["$defs"].dump(), R"x({"DocNodeKind":{"enum":["folder","doc"],"type":"string"}})x");
}

}  // namespace
}  // namespace vostrel::ops::explorer::testing
