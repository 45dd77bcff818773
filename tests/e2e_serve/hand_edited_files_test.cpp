// Task files edited by hand or by git (a typo, a merge, a copied file) that
// the index cannot hold: the commands that would rewrite one refuse before
// writing, a reconcile records and logs it and goes on with every other
// file, and the commands that show the index name it on standard error.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "serve_support.h"
#include "support/project_index.h"

namespace vostrel::e2e {
namespace {

using nlohmann::json;

// A task file as a user might have it, with `more` (lines) after the
// priority: the base the hand edits below change.
std::string task_file(const std::string& id, const std::string& title, const std::string& more = "") {
  return "---\nid: " + id + "\ntitle: " + title + "\nstatus: todo\npriority: medium\n" + more +
         "created_at: 2026-01-05T10:00:00Z\nupdated_at: 2026-01-05T10:00:00Z\n---\n";
}

class HandEditedFilesTest : public ServeTest {
 protected:
  // Runs "index.reconcile" through the server with logging on and answers
  // its output; the call must succeed.
  json reconcile() { return call_with_logging("index.reconcile"); }

  json call_with_logging(const std::string& tool) {
    auto result = result_of("tools/call", {{"name", tool}, {"arguments", json::object()}}, {"-v"});
    EXPECT_FALSE(result["isError"].get<bool>()) << result.dump();
    return json::parse(result["content"][0]["text"].get<std::string>())["output"];
  }

  // What `status`, `task list` and `search` print on standard error, the
  // three of which must agree, exit 0 and print the hits as usual.
  std::string warnings() {
    std::vector<std::string> printed;
    for (std::vector<std::string> command :
         {std::vector<std::string>{"status"}, {"task", "list"}, {"search", "Alpha"}}) {
      command.insert(command.begin(), {"--project", root().string()});
      auto run = cli(command);
      EXPECT_EQ(run.status, 0) << command[2] << ": " << run.err;
      printed.push_back(run.err);
    }
    EXPECT_EQ(printed[1], printed[0]);
    EXPECT_EQ(printed[2], printed[0]);
    return printed[0];
  }

  // The ids `task list` prints, in order.
  std::string listed_ids() {
    std::string ids;
    for (const auto& hit : cli_list()) ids += hit["id"].get<std::string>() + " ";
    return ids;
  }

  json cli_list() {
    auto run = cli({"--project", root().string(), "task", "list"});
    return json::parse(run.out, nullptr, false);
  }

  // True when the daily log holds the index's warning for `path` with
  // `error`.
  bool logged(const std::filesystem::path& path, const std::string& error) {
    std::istringstream lines(read_file(dir_.path() / "logs" / "latest.log"));
    for (std::string line; std::getline(lines, line);) {
      auto entry = json::parse(line, nullptr, false);
      if (entry.is_discarded() || entry["level"] != "WARN" || entry["target"] != "vostrel::index") continue;
      if (entry["fields"]["path"] == path.string() && entry["fields"]["error"] == error) return true;
    }
    return false;
  }

  // How many audit entries the index holds.
  std::int64_t audit_entries() {
    std::int64_t entries = -1;
    test::with_project_index(root(), [&](index::sqlite::Database& db) {
      auto count = db.prepare("SELECT COUNT(*) FROM audit_log");
      ASSERT_TRUE(count && count->step().value_or(false));
      entries = count->column_int64(0);
    });
    return entries;
  }
};

// Each hand edit makes the file unreadable to the index. A reconcile records
// it (and logs it), counts it once, and the task is then absent from the
// list while status, task list and search name the file; once the file is
// mended, a reconcile lists it again and the warning goes.
TEST_F(HandEditedFilesTest, EveryHandEditThatBreaksAFileIsNamedUntilItIsMended) {
  struct Edit {
    const char* what;
    std::string text;
    std::string error;
  };
  const Edit edits[] = {
      {"a capitalised priority", "---\nid: T-001\ntitle: Alpha\nstatus: todo\npriority: High\n---\n",
       "unknown priority: High"},
      {"a date in another form",
       "---\nid: T-001\ntitle: Alpha\nstatus: todo\npriority: medium\ncreated_at: 15/11/2026\n---\n",
       "invalid datetime in `created_at`: 15/11/2026"},
      {"a date with a time zone", task_file("T-001", "Alpha", "due: 2026-11-15+01:00\n"),
       "invalid date in `due`: trailing input"},
      {"tab-indented items", task_file("T-001", "Alpha", "tags:\n\t- a\n"),
       "found character that cannot start any token at line 7 column 1, while scanning for the next "
       "token at line 7 column 1"},
      {"a closing line with a trailing blank",
       "---\nid: T-001\ntitle: Alpha\nstatus: todo\npriority: medium\n--- \n",
       "frontmatter block is not terminated by ---"},
      {"no id line", "---\ntitle: Alpha\nstatus: todo\npriority: medium\n---\n",
       "missing required field `id`"},
      {"merge conflict markers",
       "---\nid: T-001\n<<<<<<< HEAD\ntitle: Alpha\n=======\ntitle: Alpha two\n>>>>>>> other\n---\n",
       "could not find expected ':' at line 4 column 1, while scanning a simple key at line 3 column 1"},
  };
  const auto path = task("T-001");
  write_file(path, task_file("T-001", "Alpha"));
  write_file(task("T-002"), task_file("T-002", "Beta"));
  ASSERT_EQ(reconcile()["reindexed"], 2);
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.what);
    write_file(path, edit.text);
    EXPECT_EQ(reconcile(), json::parse(R"({"pruned":0,"reindexed":1,"scanned":4})"));
    EXPECT_EQ(listed_ids(), "T-002 ");
    EXPECT_EQ(warnings(), "warning: tasks/T-001.md is not indexed: " + edit.error + "\n");
    EXPECT_EQ(reconcile(), json::parse(R"({"pruned":0,"reindexed":0,"scanned":4})"));
    EXPECT_TRUE(logged(path, "parse error in " + path.string() + ": " + edit.error));

    write_file(path, task_file("T-001", "Alpha"));
    EXPECT_EQ(reconcile()["reindexed"], 1);
    EXPECT_EQ(listed_ids(), "T-001 T-002 ");
    EXPECT_EQ(warnings(), "");
  }
}

// Standard output stays what it was: the warnings go to standard error only.
TEST_F(HandEditedFilesTest, WarningsLeaveStandardOutputAsItWas) {
  write_file(task("T-001"), task_file("T-001", "Alpha"));
  write_file(task("T-002"), task_file("T-002", "Alpha two"));
  reconcile();
  std::vector<std::string> before;
  const std::vector<std::vector<std::string>> commands = {
      {"status"}, {"task", "list"}, {"search", "Alpha"}, {"--json", "status"}};
  for (auto command : commands) {
    command.insert(command.begin(), {"--project", root().string()});
    before.push_back(cli(command).out);
  }
  write_file(task("T-003"), "---\nid: T-003\n---\n");
  reconcile();
  for (std::size_t i = 0; i < commands.size(); ++i) {
    auto command = commands[i];
    command.insert(command.begin(), {"--project", root().string()});
    auto run = cli(command);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, before[i]) << commands[i].back();
    EXPECT_EQ(run.err, "warning: tasks/T-003.md is not indexed: missing required field `title`\n");
  }
}

// At most five files are named, then how many more there are.
TEST_F(HandEditedFilesTest, AtMostFiveFilesAreNamed) {
  for (int n = 1; n <= 7; ++n)
    write_file(root() / "tasks" / ("bad-" + std::to_string(n) + ".md"), "no front matter\n");
  write_file(root() / "docs" / "notes.md", "---\ntitle: [open\n---\n");
  reconcile();
  EXPECT_EQ(
      warnings(),
      "warning: docs/notes.md is not indexed: did not find expected ',' or ']' at line 3 column 1, while "
      "parsing a flow sequence at line 2 column 8\n"
      "warning: tasks/bad-1.md is not indexed: missing frontmatter\n"
      "warning: tasks/bad-2.md is not indexed: missing frontmatter\n"
      "warning: tasks/bad-3.md is not indexed: missing frontmatter\n"
      "warning: tasks/bad-4.md is not indexed: missing frontmatter\n"
      "\u2026 and 3 more\n");
}

// Neither a file's name nor its content can print a line of its own or turn
// its line around: line breaks, tabs and bidirectional controls show as
// U+FFFD.
TEST_F(HandEditedFilesTest, EachWarningIsOneLineWhateverTheFileHolds) {
  write_file(task("T-001"),
             "---\nid: T-001\ntitle: Alpha\nstatus: todo\npriority: \"X\\nwarning: forged "
             "line\\r\\n\\tend\"\n---\n");
  write_file(root() / "tasks" / "T-002\nwarning: forged name.md", "no front matter\n");
  write_file(root() / "tasks" / "T-003 \u202Edm.txt.md", "no front matter\n");
  reconcile();
  EXPECT_EQ(warnings(),
            "warning: tasks/T-001.md is not indexed: unknown priority: "
            "X\uFFFDwarning: forged line\uFFFD\uFFFD\uFFFDend\n"
            "warning: tasks/T-002\uFFFDwarning: forged name.md is not indexed: missing frontmatter\n"
            "warning: tasks/T-003 \uFFFDdm.txt.md is not indexed: missing frontmatter\n");
}

// Two task files holding one id (a sync tool's conflicted copy): the file
// the id names is listed, the copy is named; once the listed file is gone, a
// reconcile lists the copy. A rebuild lists the same one as a reconcile.
TEST_F(HandEditedFilesTest, TwoFilesHoldingOneIdListOneAndNameTheOther) {
  const auto copy = root() / "tasks" / "T-001 (conflicted copy).md";
  write_file(task("T-001"), task_file("T-001", "Alpha"));
  write_file(copy, task_file("T-001", "Alpha copy"));
  reconcile();
  const std::string named =
      "warning: tasks/T-001 (conflicted copy).md holds id T-001, which tasks/T-001.md also holds; only one "
      "is "
      "listed\n";
  EXPECT_EQ(cli_list()[0]["path"], task("T-001").string());
  EXPECT_EQ(warnings(), named);
  EXPECT_EQ(reconcile()["reindexed"], 0);
  EXPECT_TRUE(logged(copy, "task id T-001 is also held by tasks/T-001.md, which is listed"));

  call_with_logging("index.rebuild");
  EXPECT_EQ(cli_list()[0]["path"], task("T-001").string());
  EXPECT_EQ(warnings(), named);

  std::filesystem::remove(task("T-001"));
  EXPECT_EQ(reconcile(), json::parse(R"({"pruned":1,"reindexed":1,"scanned":3})"));
  EXPECT_EQ(cli_list()[0]["path"], copy.string());
  EXPECT_EQ(cli_list()[0]["title"], "Alpha copy");
  EXPECT_EQ(warnings(), "");
}

// A task file whose id was edited by hand, and a link named as one task
// that leads to another's file: neither is the file of the id its name
// gives, before a reconcile or after it. Showing that id is "not found"
// naming the file and the id it holds; every command that would change or
// delete it refuses with the same words and leaves every file as it was.
TEST_F(HandEditedFilesTest, AFileHoldingAnotherIdIsNeverTakenForTheIdItsNameGives) {
  write_file(task("T-001"), task_file("T-001", "Alpha"));
  write_file(task("T-003"), task_file("T-003", "Gamma"));
  reconcile();
  const std::string edited = task_file("T-777", "Gamma");
  write_file(task("T-003"), edited);
  std::filesystem::create_symlink("T-001.md", task("T-030"));

  for (bool reconciled : {false, true}) {
    if (reconciled) reconcile();
    const std::int64_t entries = audit_entries();
    for (const auto& [id, held] :
         {std::pair<std::string, std::string>{"T-003", "T-777"}, {"T-030", "T-001"}}) {
      SCOPED_TRACE(id + (reconciled ? " after a reconcile" : " before a reconcile"));
      const std::string refused =
          "filesystem error at " + task(id).string() + ": holds id " + held + ", not " + id;
      auto shown = cli({"--project", root().string(), "task", "show", id});
      EXPECT_EQ(shown.status, 3);
      EXPECT_EQ(shown.err, "error: not found: task " + id + ": " + refused + "\n");
      EXPECT_EQ(shown.out, "");
      for (std::vector<std::string> command :
           {std::vector<std::string>{"task", "update", id, "--priority", "low"},
            {"task", "checklist", "add", id, "--text", "one"},
            {"task", "delete", id}}) {
        SCOPED_TRACE(command[1]);
        command.insert(command.begin(), {"--project", root().string()});
        auto run = cli(command);
        EXPECT_EQ(run.status, 4);
        EXPECT_EQ(run.err, "error: " + refused + "\n");
      }
      EXPECT_EQ(read_file(task("T-001")), task_file("T-001", "Alpha"));
      EXPECT_EQ(read_file(task("T-003")), edited);
      EXPECT_TRUE(std::filesystem::is_symlink(task("T-030")));
      EXPECT_EQ(audit_entries(), entries);
    }
  }
}

// Deleting the listed file of an id that a copy also holds lists the copy in
// the same step: it is shown, listed and no longer named, with no reconcile.
TEST_F(HandEditedFilesTest, DeletingTheListedFileOfARepeatedIdListsTheOtherAtOnce) {
  const auto copy = root() / "tasks" / "T-001 (conflicted copy).md";
  write_file(task("T-001"), task_file("T-001", "Alpha"));
  write_file(copy, task_file("T-001", "Alpha copy"));
  reconcile();

  auto deleted = cli({"--project", root().string(), "task", "delete", "T-001"});
  ASSERT_EQ(deleted.status, 0) << deleted.err;
  EXPECT_FALSE(std::filesystem::exists(task("T-001")));
  json shown = cli_json({"task", "show", "T-001"});
  EXPECT_EQ(shown["path"], copy.string());
  EXPECT_EQ(shown["metadata"]["title"], "Alpha copy");
  EXPECT_EQ(cli_list()[0]["path"], copy.string());
  EXPECT_EQ(warnings(), "");
}

// A task file that repeats a checklist item id (as a merge can leave it) is
// refused, named with the id, by every command that would rewrite it: the
// file keeps its bytes and no audit entry is written. A reconcile records it
// and still indexes a later change of another file.
TEST_F(HandEditedFilesTest, AFileRepeatingAChecklistItemIdIsRefusedUnchangedAndSpoilsOnlyItself) {
  const std::string item = "0190a000-0000-7000-8000-000000000001";
  const std::string text =
      task_file("T-001", "Alpha",
                "checklist:\n  - id: " + item + "\n    text: one\n    done: false\n  - id: " + item +
                    "\n    text: two\n    done: false\n");
  write_file(task("T-001"), text);
  write_file(task("T-002"), task_file("T-002", "Beta"));
  const std::int64_t entries = audit_entries();
  const std::string refused =
      "error: parse error in " + task("T-001").string() + ": checklist item id " + item + " is repeated\n";
  for (std::vector<std::string> command :
       {std::vector<std::string>{"task", "update", "T-001", "--title", "after"},
        {"task", "checklist", "add", "T-001", "--text", "three"},
        {"task", "checklist", "toggle", "T-001", item}}) {
    SCOPED_TRACE(command[1] + " " + command[2]);
    command.insert(command.begin(), {"--project", root().string()});
    auto run = cli(command);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, refused);
    EXPECT_EQ(read_file(task("T-001")), text);
    EXPECT_EQ(audit_entries(), entries);
  }
  auto attachment = call_tool("task.attachment.add",
                              {{"task_id", "T-001"}, {"filename", "a.txt"}, {"content_base64", "YQ=="}});
  EXPECT_TRUE(attachment.is_error);
  EXPECT_EQ(read_file(task("T-001")), text);

  write_file(task("T-002"), task_file("T-002", "Beta changed"));
  EXPECT_EQ(reconcile()["reindexed"], 2);
  EXPECT_EQ(cli_list()[0]["title"], "Beta changed");
  EXPECT_EQ(warnings(),
            "warning: tasks/T-001.md is not indexed: checklist item id " + item + " is repeated\n");
}

// A task file copied by hand with its id changed keeps the checklist item
// ids of the original: the copy is recorded as failed, naming the item and
// the original, and a change to it is still written with its audit entry.
TEST_F(HandEditedFilesTest, ACopyHoldingAnotherTasksChecklistItemIsNamedAndStillWritable) {
  const std::string item = "0190a000-0000-7000-8000-000000000001";
  const std::string checklist = "checklist:\n  - id: " + item + "\n    text: one\n    done: false\n";
  write_file(task("T-001"), task_file("T-001", "Alpha", checklist));
  write_file(task("T-002"), task_file("T-002", "Alpha copy", checklist));
  reconcile();
  const std::string named = "warning: tasks/T-002.md is not indexed: checklist item id " + item +
                            " is also held by tasks/T-001.md\n";
  EXPECT_EQ(warnings(), named);
  EXPECT_EQ(reconcile()["reindexed"], 0);

  const std::int64_t entries = audit_entries();
  auto run = cli({"--project", root().string(), "task", "update", "T-002", "--title", "Renamed copy"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(read_file(task("T-002")).find("title: Renamed copy\n"), std::string::npos);
  EXPECT_EQ(audit_entries(), entries + 1);
  EXPECT_EQ(warnings(), named);
}

}  // namespace
}  // namespace vostrel::e2e
