// `task checklist` and `task comment` through the real program, in JSON mode
// (a pipe) and in text mode (a terminal).
#include <string>
#include <vector>

#include "e2e_tasks/support.h"

namespace vostrel::e2e {
namespace {

namespace fsys = std::filesystem;
using nlohmann::json;

// Each test starts from an initialized project that holds one task, T-001, created through the CLI
// in JSON mode.
class ExtrasCommands : public CliTest {
 protected:
  void SetUp() override {
    init_project();
    auto created = cli_json({"task", "create", "--title", "Ship"});
    // Every test below hard-codes T-001 and its file, so a different first id stops the test here
    // rather than failing later on missing files.
    ASSERT_EQ(created["output"]["id"], "T-001");
  }

  // Runs against the project and returns the whole result.
  test::ProgramResult in_project(std::vector<std::string> args) {
    // The arguments are taken by value, so the caller's vector is untouched. "--project <root>" is
    // put before the subcommand.
    args.insert(args.begin(), {"--project", root().string()});
    return cli(args);
  }

  // The same, with standard output on a terminal (text mode).
  test::ProgramResult on_terminal(std::vector<std::string> args) {
    args.insert(args.begin(), {"--project", root().string()});
    auto spec = cli_run(std::move(args));
    // Setting this flag makes the program see a terminal on standard output, so it picks text mode
    // instead of JSON.
    spec.stdout_on_terminal = true;
    return test::run_program(VOSTREL_CLI_PATH, spec);
  }

  // T-001's comments are kept in this JSON-lines file. The error tests check that a failed command
  // never creates it.
  std::string sidecar() const { return (root() / ".vostrel" / "comments" / "T-001.jsonl").string(); }
};

TEST_F(ExtrasCommands, ChecklistAddPrintsTheAuditIdAndOutput) {
  // Standard output here is a pipe, so the program answers in JSON mode.
  auto result = in_project({"task", "checklist", "add", "T-001", "--text", "first"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // The audit id and item id are generated at run time. They are parsed out first and then spliced
  // into the expected text, so the comparison pins every other byte: two-space indent, keys in
  // alphabetical order and a trailing newline.
  json printed = json::parse(result.out);
  const std::string audit = printed["audit_id"];
  const std::string item = printed["output"]["item"]["id"];
  EXPECT_EQ(result.out, "{\n  \"audit_id\": \"" + audit +
                            "\",\n  \"output\": {\n    \"item\": {\n"
                            "      \"done\": false,\n      \"id\": \"" +
                            item +
                            "\",\n      \"text\": \"first\"\n"
                            "    },\n    \"path\": \"" +
                            task("T-001").string() + "\",\n    \"task_id\": \"T-001\"\n  }\n}\n");

  // Text mode: "ok (id)" and the output as pretty JSON.
  auto text = on_terminal({"task", "checklist", "edit", "T-001", item, "--text", "renamed"});
  ASSERT_EQ(text.status, 0) << text.err;
  const std::string prefix = "ok (";
  // rfind with start position 0 matches only at the very beginning, so this is a starts-with
  // check.
  ASSERT_EQ(text.out.rfind(prefix, 0), 0u) << text.out;
  // The 36 characters after "ok (" are taken as the audit id. The exact comparison below then
  // requires a ")" right after them, so an id of any other length fails.
  const std::string audit2 = text.out.substr(prefix.size(), 36);
  EXPECT_EQ(text.out, "ok (" + audit2 + ")\n{\n  \"item_id\": \"" + item + "\",\n  \"path\": \"" +
                          task("T-001").string() + "\",\n  \"task_id\": \"T-001\"\n}\n");
}

TEST_F(ExtrasCommands, ChecklistToggleFlipsOrSetsAndRefusesOtherValues) {
  const std::string item =
      cli_json({"task", "checklist", "add", "T-001", "--text", "x"})["output"]["item"]["id"];
  // Without --done, toggle flips the item: false becomes true here, and the next call turns it
  // back.
  auto done = cli_json({"task", "checklist", "toggle", "T-001", item});
  EXPECT_EQ(done["output"]["done"], true);
  // The four-space indent matches a completed_at line nested under the checklist item. After the
  // item is undone, no completed_at line may remain anywhere in the file.
  EXPECT_NE(read_file(task("T-001")).find("    completed_at: "), std::string::npos);
  auto undone = cli_json({"task", "checklist", "toggle", "T-001", item});
  EXPECT_EQ(undone["output"]["done"], false);
  EXPECT_EQ(read_file(task("T-001")).find("completed_at: "), std::string::npos);
  auto set = cli_json({"task", "checklist", "toggle", "T-001", item, "--done", "true"});
  EXPECT_EQ(set["output"]["done"], true);
  // With --done the state is set, not flipped: a second "true" leaves the item done.
  auto again = cli_json({"task", "checklist", "toggle", "T-001", item, "--done", "true"});
  EXPECT_EQ(again["output"]["done"], true);

  const std::string before = read_file(task("T-001"));
  // Each of these is a usage error expected to exit with status 2 and print nothing on standard
  // output. They include an unknown --done value, a missing item id or text, a bare subcommand
  // group, and options not accepted by that subcommand.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"task", "checklist", "toggle", "T-001", item, "--done", "yes"},
           {"task", "checklist", "add", "T-001"},
           {"task", "checklist", "add", "T-001", "--text", "a", "--preview"},
           {"task", "checklist", "edit", "T-001", "--text", "a"},
           {"task", "checklist"},
           {"task", "comment"},
           {"task", "comment", "add", "T-001"},
           {"task", "comment", "list", "T-001", "--idempotency-key", "k"},
           {"task", "comment", "delete", "T-001", "x", "--preview"},
       }) {
    auto result = in_project(args);
    // args.back() names which case failed in the test output.
    EXPECT_EQ(result.status, 2) << args.back();
    EXPECT_EQ(result.out, "") << args.back();
  }
  // No refused command may touch the task file; it is compared byte for byte with the snapshot.
  EXPECT_EQ(read_file(task("T-001")), before);
}

TEST_F(ExtrasCommands, ErrorsKeepTheirKindTextAndStatus) {
  cli_json({"task", "checklist", "add", "T-001", "--text", "x"});
  const std::string before = read_file(task("T-001"));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // empty: only the prefix "error: " is checked
  };
  for (const Case& c : {
           // The item id is given in upper case, but the message shows it in lower case, so the id
           // is normalized before it is reported. A missing item is status 1 with the "internal
           // error" kind, while a missing task (T-404) is status 4.
           Case{{"task", "checklist", "edit", "T-001", "0190A6B2-7C00-7000-8000-0000000000FF", "--text", "y"},
                1,
                "error: internal error: checklist item 0190a6b2-7c00-7000-8000-0000000000ff not found\n"},
           Case{{"task", "checklist", "delete", "T-001", "not-a-uuid"}, 1, ""},
           Case{{"task", "checklist", "add", "T-404", "--text", "y"}, 4, ""},
           Case{{"task", "checklist", "add", ".x", "--text", "y"},
                1,
                "error: internal error: invalid id: id must not start with '.'\n"},
           Case{{"task", "comment", "edit", "T-001", "0190a6b2-7c00-7000-8000-0000000000ff", "--body", "y"},
                1,
                "error: internal error: comment 0190a6b2-7c00-7000-8000-0000000000ff not found\n"},
           Case{{"task", "comment", "delete", "T-001", "not-a-uuid"}, 1, ""},
       }) {
    auto result = in_project(c.args);
    // c.args[2] is "checklist" or "comment", which tags the failing group.
    EXPECT_EQ(result.status, c.status) << c.args[2];
    EXPECT_EQ(result.out, "");
    if (c.err.empty()) {
      // An empty err in the case means only the "error: " prefix is checked, not the full message.
      EXPECT_EQ(result.err.rfind("error: ", 0), 0u) << result.err;
    } else {
      EXPECT_EQ(result.err, c.err);
    }
  }
  // None of the failing commands changed T-001's file, and none created the comments file, not
  // even the comment edit and delete.
  EXPECT_EQ(read_file(task("T-001")), before);
  EXPECT_FALSE(fsys::exists(sidecar()));
  // Outside a project: the no-project error before anything runs.
  auto away = cli({"--project", (dir_.path() / "nowhere").string(), "task", "comment", "list", "T-001"});
  // A project path that does not exist gives status 3.
  EXPECT_EQ(away.status, 3);
}

TEST_F(ExtrasCommands, CommentAddListEditDeleteInBothModes) {
  // The settings file gives an identity whose id, "me-id", becomes the author of any comment added
  // without --author.
  write_file(settings_path(), R"({"me":{"id":"me-id","display_name":"Me"}})");
  // With no comments, JSON mode prints an empty array, while text mode prints nothing (see the
  // test below).
  EXPECT_EQ(in_project({"task", "comment", "list", "T-001"}).out, "[]\n");
  auto first = cli_json({"task", "comment", "add", "T-001", "--body", "hello"});
  EXPECT_EQ(first["output"]["comment"]["author"], "me-id");
  EXPECT_EQ(first["output"]["task_id"], "T-001");
  auto second = cli_json({"task", "comment", "add", "T-001", "--body", "two\nlines", "--author", "bob"});
  const json listed = cli_json({"task", "comment", "list", "T-001"});
  // Comments are listed in the order they were added, so index 0 is "hello" and index 1 is bob's.
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["body"], "hello");
  EXPECT_EQ(listed[1]["author"], "bob");

  auto text = on_terminal({"task", "comment", "list", "T-001"});
  ASSERT_EQ(text.status, 0) << text.err;
  // Text mode prints one "[created_at] author: body" entry per comment. The body is written raw,
  // so "two\nlines" spreads over two output lines.
  EXPECT_EQ(text.out, "[" + listed[0]["created_at"].get<std::string>() + "] me-id: hello\n[" +
                          listed[1]["created_at"].get<std::string>() + "] bob: two\nlines\n");

  const std::string id = first["output"]["comment"]["id"];
  auto edited = cli_json({"task", "comment", "edit", "T-001", id, "--body", "hi"});
  // Edit and delete report only the two ids, not the comment itself.
  EXPECT_EQ(edited["output"], (json{{"comment_id", id}, {"task_id", "T-001"}}));
  // The edited comment stays first and now carries an updated_at field.
  EXPECT_TRUE(cli_json({"task", "comment", "list", "T-001"})[0].contains("updated_at"));
  auto deleted = cli_json({"task", "comment", "delete", "T-001", id});
  EXPECT_EQ(deleted["output"], (json{{"comment_id", id}, {"task_id", "T-001"}}));
  EXPECT_EQ(cli_json({"task", "comment", "list", "T-001"}).size(), 1u);
  (void)second;
}

// A mistyped id, or one whose file holds another id, is never reported as a
// saved comment: the add fails as a read of that task does and writes nothing.
TEST_F(ExtrasCommands, CommentAddOnATaskNoFileHoldsFailsAndWritesNothing) {
  // T-003's file declares id T-777, so the file named for T-003 does not hold that task.
  write_file(task("T-003"), "---\nid: T-777\ntitle: Edited by hand\n---\n");
  for (const auto& [id, cause] :
       {std::pair<std::string, std::string>{"T-999", "No such file or directory (os error 2)"},
        {"T-003", "holds id T-777, not T-003"}}) {
    SCOPED_TRACE(id);
    auto added = in_project({"task", "comment", "add", id, "--body", "x"});
    // Both the missing file and the mismatched id give status 4 with the filesystem-error text
    // that a task read gives.
    EXPECT_EQ(added.status, 4);
    EXPECT_EQ(added.out, "");
    EXPECT_EQ(added.err, "error: filesystem error at " + task(id).string() + ": " + cause + "\n");
    // The whole comments directory is checked, not just one file, so even the directory must not
    // be created.
    EXPECT_FALSE(fsys::exists(root() / ".vostrel" / "comments"));
  }
}

TEST_F(ExtrasCommands, CommentListOfATaskWithoutCommentsPrintsNothing) {
  // T-404 has no task file, yet listing its comments exits 0 with nothing printed, unlike "comment
  // add" in the previous test.
  for (const char* id : {"T-001", "T-404"}) {
    auto text = on_terminal({"task", "comment", "list", id});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, "");
  }
  // Without --author and without an identity: "anonymous".
  EXPECT_EQ(cli_json({"task", "comment", "add", "T-001", "--body", "b"})["output"]["comment"]["author"],
            "anonymous");
}

TEST_F(ExtrasCommands, AnIdempotencyKeyAddsOnce) {
  auto first = in_project({"task", "comment", "add", "T-001", "--body", "once", "--idempotency-key", "k1"});
  // The second add with the same key replays the first result: identical standard output, and only
  // one stored comment.
  auto second = in_project({"task", "comment", "add", "T-001", "--body", "once", "--idempotency-key", "k1"});
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(first.out, second.out);
  EXPECT_EQ(cli_json({"task", "comment", "list", "T-001"}).size(), 1u);
  auto a = in_project({"task", "checklist", "add", "T-001", "--text", "x", "--idempotency-key", "k2"});
  auto b = in_project({"task", "checklist", "add", "T-001", "--text", "x", "--idempotency-key", "k2"});
  EXPECT_EQ(a.out, b.out);
  // The first and last positions of "text: x" are equal only if the line appears once; a second
  // stored item would make them differ.
  EXPECT_EQ(read_file(task("T-001")).find("text: x"), read_file(task("T-001")).rfind("text: x"));
}

}  // namespace
}  // namespace vostrel::e2e
