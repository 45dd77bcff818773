// The template operations: listing, and new tasks and documents from the
// initial templates and from hand-written ones.
#include <filesystem>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fs/store.h"
#include "ops/ops_fixture.h"
#include "ops/templates/template_instantiate.h"
#include "ops/templates/template_list.h"
#include "ops/undo_records.h"
#include "support/files.h"
#include "timestamp/timestamp.h"

namespace vostrel::ops::templates_ops {
namespace {

namespace fsys = std::filesystem;
using nlohmann::json;
using vostrel::test::read_file;
using vostrel::test::write_file;

// Shared helpers for these tests. The counter helpers load the project record from disk and save
// it back, so they always see what an op has just saved. task_template writes a hand-written
// template that is found by its id as <id>.md in the task templates folder. new_task and new_doc
// run the two instantiate ops through execute.
class TemplateOps : public testing::ProjectOpsFixture {
 protected:
  // On a failed load this records a test failure and gives 0, so the caller's own checks still
  // run.
  std::uint64_t task_counter() const {
    auto project = project::Project::load(root());
    EXPECT_TRUE(project);
    return project ? project->record.counters.task : 0;
  }
  // ASSERT here only leaves the helper. The calling test goes on, and gtest has already marked the
  // failure.
  void set_task_counter(std::uint64_t value) {
    auto project = project::Project::load(root());
    ASSERT_TRUE(project);
    project->record.counters.task = value;
    ASSERT_TRUE(project->save());
  }
  void task_template(const std::string& id, const std::string& text) {
    write_file(root() / ".vostrel" / "templates" / "task" / (id + ".md"), text);
  }
  Result<json> new_task(json input) { return execute(TemplateInstantiateTaskOp(), std::move(input)); }
  Result<json> new_doc(json input) { return execute(TemplateInstantiateDocOp(), std::move(input)); }
  fsys::path task(const std::string& id) const { return root() / "tasks" / (id + ".md"); }
};

// The kind filter is decoded from an object here and from a one-element array below, and both
// forms are accepted. The expected variables of bug-report are in alphabetical order and include
// id and now alongside the template's own names.
TEST_F(TemplateOps, ListsEachKindOfTheInitialTemplates) {
  auto tasks = execute(TemplateListOp(), json{{"kind", "task"}});
  ASSERT_TRUE(tasks) << tasks.error().message();
  // A fresh project has four task templates. Only the first is pinned byte for byte: its key order
  // is id, kind, label, variables, and it has no description key.
  ASSERT_EQ(tasks->size(), 4u);
  EXPECT_EQ((*tasks)[0].dump(), R"({"id":"bug-report","kind":"task","label":"bug-report","variables":)"
                                R"(["actual","expected","id","now","steps","summary","title"]})");
  auto docs = execute(TemplateListOp(), json::array({"doc"}));
  ASSERT_TRUE(docs);
  std::vector<std::string> labels;
  for (const auto& meta : *docs) labels.push_back(meta["label"]);
  EXPECT_EQ(labels, (std::vector<std::string>{"Onboarding", "README"}));
  EXPECT_EQ((*docs)[1].dump(),
            R"({"description":"Project root README","id":"readme","kind":"doc","label":"README",)"
            R"("variables":["summary","title"]})");
  // Listing is read-only and records no audit entry.
  EXPECT_FALSE(entry_);

  // With the doc templates folder removed, listing gives an empty array rather than an error.
  fsys::remove_all(root() / ".vostrel" / "templates" / "doc");
  EXPECT_EQ(*execute(TemplateListOp(), json{{"kind", "doc"}}), json::array());
  // The kind is matched case-sensitively: "Task" fails decoding, and the message names both
  // accepted variants.
  auto bad = execute(TemplateListOp(), json{{"kind", "Task"}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "serialization error: unknown variant `Task`, expected `task` or `doc`");
}

// With the counter at 6, the next task takes 7, written three digits wide as T-007, and the
// counter is saved as 7.
TEST_F(TemplateOps, BugReportWithTheCounterAtSixGivesT007) {
  set_task_counter(6);
  // The clock is pinned so that created_at and updated_at can be compared exactly with the same
  // instant.
  const auto now = *timestamp::parse_rfc3339("2025-01-31T09:05:00Z");
  timestamp::ScopedClock clock([now] { return now; });
  auto out = new_task(json{{"template_id", "bug-report"}, {"title", "Crash on save"}});
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out, (json{{"id", "T-007"}, {"path", task("T-007").string()}}));
  EXPECT_EQ(task_counter(), 7u);

  auto file = fs::read_task(task("T-007"));
  ASSERT_TRUE(file) << file.error().message();
  const auto& m = file->metadata;
  EXPECT_EQ(m.id.str(), "T-007");
  EXPECT_EQ(m.title, "Crash on save");
  EXPECT_EQ(m.status.slug, "todo");
  EXPECT_EQ(m.priority, parser::task::TaskPriority::High);
  EXPECT_EQ(m.tags, std::vector<std::string>{"bug"});
  EXPECT_EQ(m.created_at, now);
  EXPECT_EQ(m.updated_at, now);
  // The bug-report body keeps its empty sections. A placeholder with no value renders to nothing,
  // which leaves the blank lines around it.
  EXPECT_NE(file->body.find("## Summary\n\n\n\n## Steps to reproduce\n\n1. \n"), std::string::npos);
  // The new task is also indexed, as one row under its id.
  EXPECT_EQ(count("SELECT COUNT(*) FROM tasks WHERE id = ?1", "T-007"), 1);

  // The audit entry names the op and lists the one file it created. The undo record is a create
  // record on that path, byte for byte as write_undo gives it.
  ASSERT_TRUE(entry_);
  EXPECT_EQ(entry_->op_name, "template.instantiate_task");
  EXPECT_EQ(entry_->files_changed, std::vector<std::string>{task("T-007").string()});
  EXPECT_EQ(undo_bytes(), write_undo(UndoCreate{task("T-007").string()}));
  // Undo removes the file but leaves the counter at 7, so T-007 is not handed out again.
  ASSERT_TRUE(TemplateInstantiateTaskOp().undo(ctx(), undo_bytes()));
  EXPECT_FALSE(fsys::exists(task("T-007")));
  EXPECT_EQ(task_counter(), 7u);
}

// Any title comes back exactly, and no title can add or change another key.
TEST_F(TemplateOps, TheTitleOfANewTaskIsExactlyTheTextGiven) {
  // Each title would mean something other than its text if it were written unquoted into the front
  // matter: a number, a boolean, a null, a leading quote, a flow collection, a list dash, a
  // comment, a line break that starts a new key, surrounding spaces, a trailing newline, an empty
  // value, or a placeholder that must not be rendered again.
  const std::string titles[] = {
      "Crash: on save",
      "[UI] Login fails",
      "#42 regression",
      "Line one\nstatus: done",
      "Line one\r\npriority: low",
      "  padded  ",
      "true",
      "123",
      "~",
      "\"quoted\" start",
      "'single",
      "- dash",
      "{ flow: x }",
      "tab\there",
      "trailing\n",
      "",
      "{{id}}",
  };
  // Each run takes the next id, so the expected id is built from the counter read after the call.
  // For example, the third title gives counter 3 and T-003.
  for (const auto& title : titles) {
    auto out = new_task(json{{"template_id", "bug-report"}, {"title", title}});
    ASSERT_TRUE(out) << title << ": " << out.error().message();
    const std::string id = (*out)["id"];
    EXPECT_EQ(id, fmt::format("T-{:03}", task_counter()));
    auto file = fs::read_task(task(id));
    ASSERT_TRUE(file) << title << ": " << file.error().message();
    const auto& m = file->metadata;
    EXPECT_EQ(m.title, title);
    EXPECT_EQ(m.id.str(), id);
    EXPECT_EQ(m.status.slug, "todo") << title;
    EXPECT_EQ(m.priority, parser::task::TaskPriority::High) << title;
    EXPECT_EQ(m.tags, std::vector<std::string>{"bug"}) << title;
    // extra holds the keys the task reader does not know. Empty means no part of the title became
    // a key of its own.
    EXPECT_TRUE(m.extra.empty()) << title;
  }
}

// Variables given by the caller for whole values are texts as well, in list
// items and keys of list items alike.
TEST_F(TemplateOps, VariablesThatFormWholeValuesStayTexts) {
  // "who" fills a list item and "label" fills the value of an unknown key. Both values look like
  // YAML structure: a key with a colon, and a line break followed by a key.
  task_template("listed",
                "---\nid: {{id}}\ntitle: {{title}}\nassignees:\n  - {{who}}\nlabel: {{label}}\n---\n");
  auto out = new_task(json{{"template_id", "listed"},
                           {"title", "t"},
                           {"vars", {{"who", "@ana: lead"}, {"label", "x\nstatus: done"}}}});
  ASSERT_TRUE(out) << out.error().message();
  auto file = fs::read_task(task("T-001"));
  ASSERT_TRUE(file) << file.error().message();
  // The colon stays part of the text, so the item does not turn into a one-key mapping.
  EXPECT_EQ(file->metadata.assignees, std::vector<std::string>{"@ana: lead"});
  EXPECT_EQ(file->metadata.extra, (parser::task::Extra{{"label", "x\nstatus: done"}}));
  EXPECT_EQ(file->metadata.status.slug, "todo");
}

// A number keeps its type where the task takes one, as it always did.
TEST_F(TemplateOps, ANumberOrBooleanVariableStaysOneWhereTheTaskTakesIt) {
  // Unlike the texts above, whole-value placeholders here keep number and boolean types:
  // story_points reads "8" as the number 8 and billable reads "true" as true. The title "8" stays
  // text.
  task_template("sized",
                "---\nid: {{id}}\ntitle: {{title}}\nstory_points: {{points}}\nbillable: {{b}}\n---\n");
  auto out =
      new_task(json{{"template_id", "sized"}, {"title", "8"}, {"vars", {{"points", "8"}, {"b", "true"}}}});
  ASSERT_TRUE(out) << out.error().message();
  auto file = fs::read_task(task("T-001"));
  ASSERT_TRUE(file) << file.error().message();
  EXPECT_EQ(file->metadata.title, "8");
  EXPECT_EQ(file->metadata.story_points, 8u);
  EXPECT_EQ(file->metadata.extra, (parser::task::Extra{{"billable", true}}));
}

// A title that needs no quoting gives the bytes it always gave.
TEST_F(TemplateOps, APlainTitleGivesTheSameFileAsEver) {
  // This pins the exact file bytes. A title that needs no quoting is written bare, the tags are
  // written as a block list, and the timestamps are written in RFC 3339 form with Z.
  const auto now = *timestamp::parse_rfc3339("2025-01-31T09:05:00Z");
  timestamp::ScopedClock clock([now] { return now; });
  ASSERT_TRUE(new_task(json{{"template_id", "bug-report"}, {"title", "Crash on save"}}));
  EXPECT_EQ(read_file(task("T-001")),
            "---\nid: T-001\ntitle: Crash on save\nstatus: todo\npriority: high\ntags:\n  - bug\n"
            "created_at: 2025-01-31T09:05:00Z\nupdated_at: 2025-01-31T09:05:00Z\n---\n\n## Summary\n\n\n\n"
            "## Steps to reproduce\n\n1. \n\n## Expected\n\n\n\n## Actual\n\n\n\n## Environment\n\n"
            "- OS:\n- Version:\n");
}

TEST_F(TemplateOps, CallerVariablesOverrideTheBuiltIns) {
  // The template uses a caller variable (kind), a built-in (date) and a placeholder no one
  // supplies (missing).
  task_template("custom", "---\nid: {{id}}\ntitle: {{title}}\nlabel: {{kind}}\n---\n{{date}} {{missing}}|\n");
  const auto now = *timestamp::parse_rfc3339("2025-01-31T23:59:59Z");
  timestamp::ScopedClock clock([now] { return now; });
  // The caller's title and kind win over the input title and the built-ins. The returned id and
  // the file name still come from the counter (T-001), and no T-500 file is made.
  auto out = new_task(json{{"template_id", "custom"},
                           {"title", "ignored"},
                           {"vars", {{"title", "Chosen"}, {"id", "T-500"}, {"kind", "mine"}}}});
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ((*out)["id"], "T-001");
  auto file = fs::read_task(task("T-001"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->metadata.title, "Chosen");
  EXPECT_EQ(file->metadata.extra.at("label"), "mine");
  // The date built-in renders as the pinned day. The unknown placeholder renders as nothing,
  // leaving the space before the bar.
  EXPECT_EQ(file->body, "2025-01-31 |\n");
  EXPECT_FALSE(fsys::exists(task("T-500")));
}

// Both templates render to text the task reader refuses: one has no front matter, the other has an
// unclosed flow sequence.
TEST_F(TemplateOps, RenderedTextThatIsNotATaskKeepsTheCounterRaised) {
  task_template("bare", "no front matter {{title}}\n");
  task_template("broken", "---\nid: {{id}}\ntitle: [{{title}}\n---\n");
  const struct {
    json input;
    std::string error;
  } cases[] = {
      {json{{"template_id", "broken"}, {"title", "x"}}, ""},
      {json{{"template_id", "bare"}, {"title", "x"}}, "parse error in <template>: missing frontmatter"},
  };
  std::uint64_t counter = task_counter();
  for (const auto& c : cases) {
    auto out = new_task(c.input);
    ASSERT_FALSE(out) << c.input.dump();
    EXPECT_EQ(out.error().kind(), vostrel::error::ErrorKind::Parse);
    // The error path is "<template>" rather than a file, because the failure comes from the
    // rendered text and nothing has been written.
    EXPECT_EQ(out.error().path(), "<template>");
    if (!c.error.empty()) {
      EXPECT_EQ(out.error().message(), c.error);
    }
    // Each failure still raises the counter by one, because the id is taken before the parse. No
    // audit entry and no task file are left behind.
    EXPECT_EQ(task_counter(), ++counter);
    EXPECT_FALSE(entry_);
  }
  EXPECT_TRUE(fsys::is_empty(root() / "tasks"));
}

// A real template sits at the templates root, outside the kind folders, so "../x" would find a
// file if it were not refused. Ids with "..", a leading dot or a slash are refused by both ops
// with the same text.
TEST_F(TemplateOps, TemplateIdsAreConfinedAndCheckedBeforeTheCounter) {
  write_file(root() / ".vostrel" / "templates" / "x.md", "---\nid: x\ntitle: x\n---\n");
  for (const char* id : {"../x", "..", ".hidden", "a/b"}) {
    auto task_out = new_task(json{{"template_id", id}, {"title", "t"}});
    ASSERT_FALSE(task_out) << id;
    EXPECT_EQ(task_out.error().text(), "path escapes project root") << id;
    auto doc_out = new_doc(json{{"template_id", id}, {"rel_path", "d.md"}, {"title", "t"}});
    ASSERT_FALSE(doc_out) << id;
    EXPECT_EQ(doc_out.error().text(), "path escapes project root") << id;
  }
  // A missing template fails with the full path that was looked for. The counter is still 0
  // afterwards, so every check here ran before the counter was raised.
  auto missing = new_task(json{{"template_id", "nope"}, {"title", "t"}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().path(), (root() / ".vostrel" / "templates" / "task" / "nope.md").string());
  EXPECT_EQ(task_counter(), 0u);
}

// The counter is set to 41 so that the id variable of the documents below can be checked as T-042.
// rel_path is taken under docs, and the missing team/new folders are created.
TEST_F(TemplateOps, NewDocumentsCreateFoldersKeepTheCounterAndNeverReplace) {
  set_task_counter(41);
  const json input{{"template_id", "onboarding"},
                   {"rel_path", "team/new/welcome.md"},
                   {"title", "Ana"},
                   {"vars", {{"buddy", "Bo"}}}};
  auto out = new_doc(input);
  ASSERT_TRUE(out) << out.error().message();
  const fsys::path file = root() / "docs" / "team" / "new" / "welcome.md";
  EXPECT_EQ(*out, (json{{"path", file.string()}, {"rel_path", "team/new/welcome.md"}}));
  const std::string text = read_file(file);
  EXPECT_TRUE(text.starts_with("---\nlabel: Onboarding\n"));
  // The title and the buddy variable fill the onboarding heading and text.
  EXPECT_NE(text.find("# Onboarding \xC2\xB7 Ana\n"), std::string::npos);
  EXPECT_NE(text.find("Bo is your buddy"), std::string::npos);
  // Creating a document leaves the counter alone. The document gets one row in the docs table and
  // a create record for undo.
  EXPECT_EQ(task_counter(), 41u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM docs WHERE path = ?1", file.string()), 1);
  EXPECT_EQ(undo_bytes(), write_undo(UndoCreate{file.string()}));

  // A second call on the same rel_path fails with an Internal error naming the file, and the first
  // file's bytes are unchanged.
  auto again = new_doc(input);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind(), vostrel::error::ErrorKind::Internal);
  EXPECT_EQ(again.error().text(), "document already exists: " + file.string());
  EXPECT_EQ(read_file(file), text);

  // The id variable is the one the next task would take, for every document.
  write_file(root() / ".vostrel" / "templates" / "doc" / "ids.md", "{{id}}");
  ASSERT_TRUE(new_doc(json{{"template_id", "ids"}, {"rel_path", "one.md"}, {"title", "t"}}));
  ASSERT_TRUE(new_doc(json{{"template_id", "ids"}, {"rel_path", "two.md"}, {"title", "t"}}));
  // The record is captured here, right after the second document is made, so the undo below
  // removes two.md.
  const std::string two_undo = undo_bytes();
  EXPECT_EQ(read_file(root() / "docs" / "one.md"), "T-042");
  EXPECT_EQ(read_file(root() / "docs" / "two.md"), "T-042");

  // rel_path is confined to the docs folder, and an escape is refused before anything is written.
  auto outside = new_doc(json{{"template_id", "ids"}, {"rel_path", "../escape.md"}, {"title", "t"}});
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().text(), "path escapes project root");
  EXPECT_FALSE(fsys::exists(root() / "escape.md"));

  ASSERT_TRUE(TemplateInstantiateDocOp().undo(ctx(), two_undo));
  EXPECT_FALSE(fsys::exists(root() / "docs" / "two.md"));
}

// A rendered document larger than the project reads back is refused before
// it is written: no document, no temporary file, no audit entry.
TEST_F(TemplateOps, ARenderedDocumentOverTheReadBoundIsNeverWritten) {
  // The onboarding template names the buddy twice, so two 33 MiB copies give 66 MiB, past the 64
  // MiB bound of the next test.
  const std::string buddy(std::size_t{33} << 20, 'b');  // onboarding names the buddy twice
  auto out = new_doc(json{
      {"template_id", "onboarding"}, {"rel_path", "big.md"}, {"title", "Big"}, {"vars", {{"buddy", buddy}}}});
  ASSERT_FALSE(out);
  const fsys::path file = root() / "docs" / "big.md";
  // The message names the target file even though it was never created. The docs folder stays
  // empty, so no temporary file is left either.
  EXPECT_EQ(out.error().message(), "filesystem error at " + file.string() + ": file too large");
  EXPECT_FALSE(entry_);
  EXPECT_TRUE(fsys::is_empty(root() / "docs")) << "docs holds more than nothing";
}

// A render stops as soon as its output passes the file bound, with the
// error the write gives, naming the file: no task, no document, no folder
// for it and no audit entry, whether one value or many placeholders take it
// there. What a task would not keep counts too: its template's front-matter
// comments are rendered before it is parsed.
TEST_F(TemplateOps, ARenderPastTheFileBoundStopsAndWritesNothing) {
  // The bound is 64 MiB, which is 67,108,864 bytes.
  constexpr std::size_t kBound = std::size_t{64} << 20;
  std::string many_task = "---\nid: {{id}}\ntitle: {{title}}\n";
  std::string many_doc;
  // With 100,000 placeholders and a 700-byte value, the values alone reach 70,000,000 bytes, past
  // kBound. The bound is therefore passed by accumulation rather than by one large value. In the
  // task template the placeholders sit in front-matter comment lines.
  for (int i = 0; i < 100000; ++i) {
    many_task += "# {{x}}\n";
    many_doc += "{{x}}";
  }
  task_template("one", "---\nid: {{id}}\ntitle: {{title}}\n# {{x}}\n---\n");
  task_template("many", many_task + "---\n");
  write_file(root() / ".vostrel" / "templates" / "doc" / "one.md", "{{x}}");
  write_file(root() / ".vostrel" / "templates" / "doc" / "many.md", many_doc);
  // This is the rendered "one" task without x's value, 30 bytes. A value of kBound + 1 - 30 =
  // 67,108,835 bytes makes the output exactly one byte over. It assumes the id T-001 and the title
  // t.
  const std::size_t task_around_x = std::string("---\nid: T-001\ntitle: t\n# \n---\n").size();

  struct Case {
    const char* name;
    bool task;
    const char* template_id;
    std::size_t value_size;
  };
  const Case cases[] = {
      {"task, one value one byte past", true, "one", kBound + 1 - task_around_x},
      {"task, 100,000 placeholders", true, "many", 700},
      {"doc, one value one byte past", false, "one", kBound + 1},
      {"doc, 100,000 placeholders", false, "many", 700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The entry is cleared so that each case's check sees only that case's audit entry.
    entry_.reset();
    json input{
        {"template_id", c.template_id}, {"title", "t"}, {"vars", {{"x", std::string(c.value_size, 'v')}}}};
    if (!c.task) input["rel_path"] = "new/big.md";
    auto out = c.task ? new_task(std::move(input)) : new_doc(std::move(input));
    ASSERT_FALSE(out);
    // For tasks, the expected file is named with the counter read after the failure, so the
    // counter was already raised to that id. For example, the first case names T-001.
    const fsys::path file =
        c.task ? task(fmt::format("T-{:03}", task_counter())) : root() / "docs" / "new" / "big.md";
    EXPECT_EQ(out.error().message(), "filesystem error at " + file.string() + ": file too large");
    EXPECT_FALSE(entry_);
    // Both folders stay empty, including the new folder the document would have needed.
    EXPECT_TRUE(fsys::is_empty(root() / "tasks")) << "tasks holds more than nothing";
    EXPECT_TRUE(fsys::is_empty(root() / "docs")) << "docs holds more than nothing";
  }
}

// Neither preview lists changes. The document preview succeeds even on a null input. Previewing a
// task does not raise the counter.
TEST_F(TemplateOps, PreviewsListNoChangeAndInputsDecodeStrictly) {
  const json input{{"template_id", "bug-report"}, {"title", "t"}};
  auto task_preview = TemplateInstantiateTaskOp().preview(ctx(), input);
  ASSERT_TRUE(task_preview);
  EXPECT_TRUE(task_preview->changes.empty());
  auto doc_preview = TemplateInstantiateDocOp().preview(ctx(), json(nullptr));
  ASSERT_TRUE(doc_preview);
  EXPECT_TRUE(doc_preview->changes.empty());
  EXPECT_EQ(task_counter(), 0u);

  // vars values must be strings, so an integer fails decoding. A document requires a title.
  auto bad_var = new_task(json{{"template_id", "bug-report"}, {"title", "t"}, {"vars", {{"x", 1}}}});
  ASSERT_FALSE(bad_var);
  EXPECT_EQ(bad_var.error().message(), "serialization error: invalid type: integer `1`, expected a string");
  auto no_title = new_doc(json{{"template_id", "readme"}, {"rel_path", "r.md"}});
  ASSERT_FALSE(no_title);
  EXPECT_EQ(no_title.error().message(), "serialization error: missing field `title`");

  // These schemas pin the same contract: vars is a string map defaulting to {}, documents require
  // three fields, and the list kind is one of two values.
  EXPECT_EQ(TemplateInstantiateTaskOp().input_schema()["properties"]["vars"].dump(),
            R"({"additionalProperties":{"type":"string"},"default":{},"type":"object"})");
  EXPECT_EQ(TemplateInstantiateDocOp().input_schema()["required"],
            json::array({"template_id", "rel_path", "title"}));
  EXPECT_EQ(TemplateListOp().input_schema()["$defs"]["TemplateKind"]["enum"], json::array({"task", "doc"}));
}

}  // namespace
}  // namespace vostrel::ops::templates_ops
