// The task commands (create, update, show, delete) through the real program.
#include <optional>

#include "index/indexer.h"
#include "ops/audit.h"
#include "ops/context.h"
#include "ops/tasks/task_delete.h"
#include "project/project.h"
#include "support.h"

namespace vostrel::e2e {
namespace {

namespace fsys = std::filesystem;
using nlohmann::json;

// Every test starts from a freshly initialised project with no tasks.
class TaskCommands : public CliTest {
 protected:
  void SetUp() override { init_project(); }

  // Rewrites the task counter in the project record. The next create then tries counter+1: 999
  // gives T-1000, and 3 gives T-004.
  void set_task_counter(std::uint64_t value) {
    auto project = project::Project::load(root());
    ASSERT_TRUE(project);
    project->record.counters.task = value;
    ASSERT_TRUE(project->save());
  }

  // Returns the "metadata" object from `task show`, which must succeed.
  json metadata(std::string_view id) { return cli_json({"task", "show", std::string(id)})["metadata"]; }

  // Creates a task with `args` and returns its id.
  std::string create(std::vector<std::string> args) {
    args.insert(args.begin(), {"task", "create"});
    // Returns output.id from the create command, and cli_json fails the test unless the create
    // succeeds.
    return cli_json(args)["output"]["id"];
  }
};

TEST_F(TaskCommands, CreateWithATitleOnlyWritesT001Exactly) {
  // The plain cli call is used so the exact printed bytes can be checked.
  auto result = cli({"--project", root().string(), "task", "create", "--title", "Write release notes"});
  ASSERT_EQ(result.status, 0) << result.err;
  json printed = json::parse(result.out);
  const std::string audit_id = printed["audit_id"];
  // Keys appear sorted, with audit_id before output, a two-space indent and a final newline. The
  // audit id differs on each run, so it is taken from the parsed output.
  EXPECT_EQ(result.out, "{\n  \"audit_id\": \"" + audit_id +
                            "\",\n  \"output\": {\n    \"id\": \"T-001\",\n"
                            "    \"path\": \"" +
                            task("T-001").string() + "\"\n  }\n}\n");
  // Both creation times are one stamp in the file's whole-second form.
  const std::string text = read_file(task("T-001"));
  const auto at = text.find("created_at: ");
  ASSERT_NE(at, std::string::npos) << text;
  // 12 skips the length of "created_at: ". 20 is the length of a whole-second UTC stamp: 4+1+2+1+2
  // for the date, 1 for T, 2+1+2+1+2 for the time, and 1 for Z.
  const std::string stamp = text.substr(at + 12, 20);
  EXPECT_EQ(stamp.size(), 20u);
  EXPECT_EQ(stamp.back(), 'Z');
  EXPECT_EQ(text,
            "---\nid: T-001\ntitle: Write release notes\nstatus: todo\npriority: medium\n"
            "created_at: " +
                stamp + "\nupdated_at: " + stamp + "\n---\n");
}

TEST_F(TaskCommands, CreateSendsEveryOptionAsTyped) {
  ASSERT_EQ(
      create({"--title",     "Full",       "--description",  "d",           "--status",    "in-progress",
              "--priority",  "high",       "--story-points", "4294967295",  "--parent-id", "T-100",
              "--due",       "2025-03-01", "--start",        "2025-02-01",  "--estimate",  "2025-02-20",
              "--tag",       "a,b",        "--tag",          "c",           "--assignees", "alice,bob",
              "--assignees", "carol",      "--depends-on",   "T-001,T-002", "--body",      "Text\n"}),
      "T-001");
  json m = metadata("T-001");
  // `--tag` is not split on commas, while `--assignees` and `--depends-on` are split.
  EXPECT_EQ(m["tags"], json::array({"a,b", "c"}));
  EXPECT_EQ(m["assignees"], json::array({"alice", "bob", "carol"}));
  EXPECT_EQ(m["depends_on"], json::array({"T-001", "T-002"}));
  // 4294967295, the largest 32-bit unsigned value, is accepted; the next value up is rejected in
  // the next test.
  EXPECT_EQ(m["story_points"], 4294967295u);
  EXPECT_EQ(m["start_date"], "2025-02-01");
  EXPECT_EQ(m["estimated_completion"], "2025-02-20");
  EXPECT_EQ(m["status"], "in-progress");
  EXPECT_TRUE(m["sprint"].is_null());
  EXPECT_EQ(cli_json({"task", "show", "T-001"})["body"], "Text\n");
}

TEST_F(TaskCommands, ArgumentErrorsAreStatus2) {
  // These cases are: a missing title, story points above the 32-bit range, negative or non-numeric
  // story points, a repeated single-valued option or flag, a flag that `show` does not take, and a
  // bare `task`.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"task", "create"},
           {"task", "create", "--title", "a", "--story-points", "4294967296"},
           {"task", "create", "--title", "a", "--story-points", "-1"},
           {"task", "create", "--title", "a", "--story-points", "three"},
           {"task", "create", "--title", "a", "--title", "b"},
           {"task", "create", "--title", "a", "--preview", "--preview"},
           {"task", "update", "T-001", "--clear-description", "--clear-description"},
           {"task", "show", "T-001", "--preview"},
           {"task"},
       }) {
    auto result = cli(args);
    EXPECT_EQ(result.status, 2) << args.back();
    EXPECT_EQ(result.out, "");
  }
  // None of the failed runs may leave a task file behind.
  EXPECT_TRUE(fsys::is_empty(root() / "tasks"));
}

TEST_F(TaskCommands, T999IsFollowedByT1000) {
  set_task_counter(999);
  // Ids widen past three digits instead of wrapping or failing.
  EXPECT_EQ(create({"--title", "a"}), "T-1000");
  EXPECT_TRUE(fsys::exists(task("T-1000")));
}

TEST_F(TaskCommands, UnknownStatusFailsBeforeTheCounterMoves) {
  const std::string record = read_file(root() / "project.json");
  auto result = cli({"--project", root().string(), "task", "create", "--title", "a", "--status", "wat"});
  // An unknown status exits with 1, not 2. The unchanged project record below shows the counter
  // did not move.
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(
      result.err,
      "error: internal error: unknown status `wat` \xE2\x80\x94 it is not in this project's workflow\n");
  EXPECT_EQ(read_file(root() / "project.json"), record);
  EXPECT_TRUE(fsys::is_empty(root() / "tasks"));
  auto bad_date =
      cli({"--project", root().string(), "task", "create", "--title", "a", "--due", "2025-13-01"});
  EXPECT_EQ(bad_date.status, 1);
  EXPECT_TRUE(bad_date.err.starts_with("error: serialization error: ")) << bad_date.err;
}

TEST_F(TaskCommands, PreviewTwiceShowsTheSameIdAndWritesNothing) {
  const std::string record = read_file(root() / "project.json");
  std::vector<std::string> args{"--project", root().string(), "task", "create", "--title", "a", "--preview"};
  auto first = cli(args);
  // Both previews report T-001, which shows a preview raises neither the counter nor any file.
  auto second = cli(args);
  ASSERT_EQ(first.status, 0) << first.err;
  json changes = json::parse(first.out)["changes"];
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0]["path"], task("T-001").string());
  EXPECT_EQ(changes[0]["kind"], "create");
  EXPECT_TRUE(changes[0]["before"].is_null());
  EXPECT_EQ(json::parse(second.out)["changes"][0]["path"], changes[0]["path"]);
  // The first key of the change object is "after", since keys are printed sorted.
  EXPECT_TRUE(first.out.starts_with("{\n  \"changes\": [\n    {\n      \"after\": ")) << first.out;
  EXPECT_EQ(read_file(root() / "project.json"), record);
  EXPECT_TRUE(fsys::is_empty(root() / "tasks"));
}

TEST_F(TaskCommands, TheSameIdempotencyKeyCreatesOneTask) {
  std::vector<std::string> args{"task", "create", "--title", "once", "--idempotency-key", "k-1"};
  json first = cli_json(args);
  json second = cli_json(args);
  // The second run with the same key replays the first output exactly, audit id included, and
  // creates no T-002.
  EXPECT_EQ(first, second);
  EXPECT_EQ(first["output"]["id"], "T-001");
  EXPECT_FALSE(fsys::exists(task("T-002")));
  EXPECT_EQ(cli_json({"status"})["task_count"], 1);
  // A preview with the key stores nothing under it.
  auto preview = cli({"--project", root().string(), "task", "create", "--title", "x", "--preview",
                      "--idempotency-key", "k-2"});
  ASSERT_EQ(preview.status, 0);
  // Because the preview stored nothing under k-2, a real run with k-2 creates a new task.
  EXPECT_EQ(cli_json({"task", "create", "--title", "real", "--idempotency-key", "k-2"})["output"]["id"],
            "T-002");
}

TEST_F(TaskCommands, HandPlacedFilesAreNeverOverwritten) {
  // With the counter at 3, the next id would be T-004. That file is placed by hand, so both the
  // preview and the create move on to T-005, and the placed file stays byte for byte.
  set_task_counter(3);
  const std::string hand = "---\nid: T-004\ntitle: Placed by hand\n---\nkeep me\n";
  write_file(task("T-004"), hand);
  json preview = cli_json({"task", "create", "--title", "next", "--preview"});
  EXPECT_EQ(preview["changes"][0]["path"], task("T-005").string());
  EXPECT_EQ(create({"--title", "next"}), "T-005");
  EXPECT_EQ(read_file(task("T-004")), hand);
}

// Links where an id's attachments or comments would be kept, one leading out
// of the project and one to nothing: the ids are passed over, the links left
// as they are.
TEST_F(TaskCommands, LinksWhereAnIdsAttachmentsOrCommentsWouldBeKeptAreSkipped) {
  const fsys::path outside = dir_.path() / "outside";
  fsys::create_directories(outside);
  fsys::create_directory_symlink(outside, root() / "attachments" / "T-001");
  fsys::create_directories(root() / ".vostrel" / "comments");
  fsys::create_symlink(root() / "gone.jsonl", root() / ".vostrel" / "comments" / "T-002.jsonl");
  json preview = cli_json({"task", "create", "--title", "next", "--preview"});
  EXPECT_EQ(preview["changes"][0]["path"], task("T-003").string());
  EXPECT_EQ(create({"--title", "next"}), "T-003");
  EXPECT_EQ(fsys::read_symlink(root() / "attachments" / "T-001"), outside);
  EXPECT_EQ(fsys::read_symlink(root() / ".vostrel" / "comments" / "T-002.jsonl"), root() / "gone.jsonl");
  // Nothing was written through the link into the outside folder.
  EXPECT_TRUE(fsys::is_empty(outside));
}

TEST_F(TaskCommands, UpdateClearSetPairsAndCompletion) {
  create({"--title", "a", "--due", "2025-01-01", "--description", "d", "--story-points", "3"});
  // Given both a clear and a set of the same field, the update keeps the new value.
  cli_json({"task", "update", "T-001", "--clear-due", "--due", "2025-03-01"});
  EXPECT_EQ(metadata("T-001")["due"], "2025-03-01");
  cli_json({"task", "update", "T-001", "--clear-due", "--clear-description", "--clear-story-points"});
  json m = metadata("T-001");
  EXPECT_TRUE(m["due"].is_null());
  EXPECT_TRUE(m["description"].is_null());
  EXPECT_TRUE(m["story_points"].is_null());
  cli_json(
      {"task", "update", "T-001", "--start", "2025-02-02", "--estimate", "2025-02-09", "--parent-id", "T-9"});
  cli_json({"task", "update", "T-001", "--clear-start", "--clear-estimate", "--clear-parent-id"});
  m = metadata("T-001");
  EXPECT_TRUE(m["start_date"].is_null());
  EXPECT_TRUE(m["estimated_completion"].is_null());
  EXPECT_TRUE(m["parent_id"].is_null());

  // completed_at is set on moving to done, kept through unrelated edits, and cleared on leaving
  // done.
  cli_json({"task", "update", "T-001", "--status", "done"});
  const json completed = metadata("T-001")["completed_at"];
  ASSERT_TRUE(completed.is_string());
  cli_json({"task", "update", "T-001", "--title", "renamed"});
  EXPECT_EQ(metadata("T-001")["completed_at"], completed);
  cli_json({"task", "update", "T-001", "--status", "in-progress"});
  EXPECT_TRUE(metadata("T-001")["completed_at"].is_null());

  // An update with only the id still succeeds with {id, path}.
  json out = cli_json({"task", "update", "T-001"});
  EXPECT_EQ(out["output"], (json{{"id", "T-001"}, {"path", task("T-001").string()}}));
}

// These are the MergeTags cases again, applied through `task update` on the current tags of a real
// file.
TEST_F(TaskCommands, TagEditsMergeWithTheCurrentTags) {
  struct Case {
    std::vector<std::string> tags;
    std::vector<std::string> edits;
    json expected;
  };
  for (const Case& c : {
           Case{{"ui", "backend", "ui"},
                {"--tag-remove", "ui", "--tag-add", "backend", "--tag-add", "api", "--tag-add", "api"},
                {"backend", "api"}},
           Case{{"a", "b"}, {"--tag-add", "a", "--tag-remove", "a"}, {"b", "a"}},
           Case{{"backend"}, {"--tag-remove", "Backend"}, {"backend"}},
           Case{{}, {"--tag-remove", "x"}, json::array()},
       }) {
    std::vector<std::string> create_args{"--title", "t"};
    // Repeated `--tag` options let duplicate current tags, such as "ui" twice, reach the file.
    for (const auto& tag : c.tags) create_args.insert(create_args.end(), {"--tag", tag});
    // Each case creates a new task, so the ids run on from T-001.
    const std::string id = create(create_args);
    std::vector<std::string> args{"task", "update", id};
    args.insert(args.end(), c.edits.begin(), c.edits.end());
    cli_json(args);
    EXPECT_EQ(metadata(id)["tags"], c.expected) << id;
  }
  auto missing = cli({"--project", root().string(), "task", "update", "T-404", "--tag-add", "x"});
  // An update of a task that does not exist exits with 4 and creates no file.
  EXPECT_EQ(missing.status, 4);
  EXPECT_FALSE(fsys::exists(task("T-404")));
}

TEST_F(TaskCommands, UpdateAssigneesAndPreview) {
  create({"--title", "t", "--assignees", "zed"});
  cli_json({"task", "update", "T-001", "--tag-add", "x"});
  // A tag edit leaves the assignees as they were.
  EXPECT_EQ(metadata("T-001")["assignees"], json::array({"zed"}));
  // `--assignees` replaces the whole list, splitting on commas, so "zed" is gone.
  cli_json({"task", "update", "T-001", "--assignees", "alice,bob", "--assignees", "carol"});
  EXPECT_EQ(metadata("T-001")["assignees"], json::array({"alice", "bob", "carol"}));
  write_file(settings_path(), R"({"me":{"id":"me","display_name":"Me"}})");
  cli_json({"task", "update", "T-001", "--assign-me"});
  // `--assign-me` takes the id from the settings file's "me" entry and puts it first.
  EXPECT_EQ(metadata("T-001")["assignees"], json::array({"me", "alice", "bob", "carol"}));

  const std::string before = read_file(task("T-001"));
  json preview = cli_json({"task", "update", "T-001", "--tag-add", "y", "--preview"});
  EXPECT_EQ(preview["changes"][0]["kind"], "update");
  EXPECT_EQ(preview["changes"][0]["before"], before);
  // The preview's "after" text shows the tags as a list, x then y, while the file itself stays
  // unchanged.
  EXPECT_NE(preview["changes"][0]["after"].get<std::string>().find("  - x\n  - y\n"), std::string::npos);
  EXPECT_EQ(read_file(task("T-001")), before);
}

TEST_F(TaskCommands, UpdateNeverWritesAFileHoldingAnotherId) {
  const std::string other = "---\nid: T-002\ntitle: The real T-002\n---\nuntouched\n";
  const std::string misfiled = "---\nid: T-002\ntitle: Misfiled\n---\n";
  write_file(task("T-001"), misfiled);
  write_file(task("T-002"), other);
  auto out = cli({"--project", root().string(), "task", "update", "T-001", "--title", "Fixed"});
  // T-001.md holds id T-002, so the update refuses with status 4. Neither file changes, not even
  // the real T-002.
  EXPECT_EQ(out.status, 4);
  EXPECT_EQ(out.err,
            "error: filesystem error at " + task("T-001").string() + ": holds id T-002, not T-001\n");
  EXPECT_EQ(read_file(task("T-002")), other);
  EXPECT_EQ(read_file(task("T-001")), misfiled);
}

// tasks/T-001.md holding T-002 with a field that does not parse, a
// conflicted merge or an unclosed quote in its front matter, or giving T-002
// through an alias, is the only copy of T-002, not T-001's file: each
// command given T-001 fails naming it, exit status 4 (show: not found, 3),
// and leaves it and the sidecars alone.
TEST_F(TaskCommands, CommandsNeverTakeABrokenFileHoldingAnotherId) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"bad field", "---\nid: T-002\ntitle: Only copy\nstory_points: lots\n---\nKeep me\n"},
      {"conflicted merge, id after the markers",
       "---\ntitle: Only copy\n<<<<<<< HEAD\nstatus: todo\n=======\nstatus: done\n>>>>>>> topic\nid: T-002\n"
       "---\nKeep me\n"},
      {"conflicted merge, id between them",
       "---\n<<<<<<< HEAD\nid: T-002\ntitle: Only copy\n=======\ntitle: Copy\n>>>>>>> topic\n---\nKeep me\n"},
      {"unclosed quote before the id", "---\ntitle: \"unclosed\nid: T-002\n---\nKeep me\n"},
      {"id through an alias", "---\nx: &a T-002\nid: *a\ntitle: Only copy\n---\nKeep me\n"},
  };
  // The same refusal is expected from every broken file and every command below.
  const std::string refusal = "filesystem error at " + task("T-001").string() + ": holds id T-002, not T-001";
  const std::vector<std::vector<std::string>> commands = {
      {"task", "delete", "T-001"},
      {"task", "comment", "add", "T-001", "--body", "hello"},
      {"task", "checklist", "add", "T-001", "--text", "first"},
      {"task", "update", "T-001", "--tag-add", "web"},
      {"task", "update", "T-001", "--title", "NEW"},
  };
  for (const auto& [name, text] : files) {
    SCOPED_TRACE(name);
    write_file(task("T-001"), text);
    // args is taken by value because the loop prepends --project to it.
    for (auto args : commands) {
      SCOPED_TRACE(args[1] + " " + args[2]);
      args.insert(args.begin(), {"--project", root().string()});
      auto out = cli(args);
      EXPECT_EQ(out.status, 4);
      EXPECT_EQ(out.out, "");
      EXPECT_EQ(out.err, "error: " + refusal + "\n");
    }
    auto shown = cli({"--project", root().string(), "task", "show", "T-001"});
    // `show` reports the same refusal as not found, with status 3 instead of 4.
    EXPECT_EQ(shown.status, 3);
    EXPECT_EQ(shown.err, "error: not found: task T-001: " + refusal + "\n");
    EXPECT_EQ(read_file(task("T-001")), text);
    // The comment command must not have created a sidecar for T-001.
    EXPECT_FALSE(fsys::exists(root() / ".vostrel" / "comments" / "T-001.jsonl"));
  }
}

// A conflicted merge or an unclosed quote in a task's front matter showing
// only its own id leaves it that task's file: it is deleted by its id.
TEST_F(TaskCommands, ABrokenFileShowingItsOwnIdIsStillDeleted) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"own id on both sides of a conflict",
       "---\n<<<<<<< HEAD\nid: T-001\ntitle: Ours\n=======\nid: T-001\ntitle: Theirs\n>>>>>>> topic\n---\n"},
      {"unclosed quote before the id", "---\ntitle: \"unclosed\nid: T-001\n---\n"},
  };
  for (const auto& [name, text] : files) {
    SCOPED_TRACE(name);
    write_file(task("T-001"), text);
    auto out = cli({"--project", root().string(), "task", "delete", "T-001"});
    // Unlike the cases above, the delete succeeds with status 0 and the file is removed.
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_FALSE(fsys::exists(task("T-001")));
  }
}

TEST_F(TaskCommands, ShowPrintsTheReadOutputAndMapsMissingTasksToNotFound) {
  create({"--title", "a", "--body", "B\n"});
  auto shown = cli({"--project", root().string(), "task", "show", "T-001"});
  ASSERT_EQ(shown.status, 0);
  json out = json::parse(shown.out);
  std::vector<std::string> keys;
  for (const auto& [key, value] : out.items()) keys.push_back(key);
  // The top-level keys of `show` come out sorted, and metadata carries 23 fields.
  EXPECT_EQ(keys, (std::vector<std::string>{"body", "kind", "metadata", "path", "seconds_in_status",
                                            "status_since"}));
  EXPECT_EQ(out["metadata"].size(), 23u);

  auto missing = cli({"--project", root().string(), "task", "show", "T-999"});
  EXPECT_EQ(missing.status, 3);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "error: not found: task T-999\n");
  auto hidden = cli({"--project", root().string(), "task", "show", ".hidden"});
  // An id starting with '.' is rejected with status 1, as an internal error, not as an argument
  // error.
  EXPECT_EQ(hidden.status, 1);
  EXPECT_EQ(hidden.err, "error: internal error: invalid id: id must not start with '.'\n");
  write_file(task("T-003"), "not a task file");
  // A file with no front matter makes `show` exit with 2.
  EXPECT_EQ(cli({"--project", root().string(), "task", "show", "T-003"}).status, 2);
  // A --project path that does not exist gives status 3, the same as a missing task.
  auto no_project = cli({"--project", (dir_.path() / "nowhere").string(), "task", "show", "T-001"});
  EXPECT_EQ(no_project.status, 3);
}

// A title with bidirectional controls and separators prints with each of
// them replaced in every text-mode line (a change's echo, the list's table,
// show), so no row is turned around; JSON keeps the title as stored.
TEST_F(TaskCommands, BidirectionalControlsNeverReachTheTerminalRaw) {
  const std::string title = "evil\u202Efdp.exe \u2066x\u2069 \u2028end";
  // Each of the four control or separator characters in the title becomes U+FFFD, and the rest is
  // kept.
  const std::string shown = "evil\uFFFDfdp.exe \uFFFDx\uFFFD \uFFFDend";
  // Sets stdout_on_terminal, so the program prints text mode instead of JSON.
  auto on_terminal = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"--project", root().string()});
    auto spec = cli_run(std::move(args));
    spec.stdout_on_terminal = true;
    return test::run_program(VOSTREL_CLI_PATH, spec);
  };
  // True if any of the four raw characters is left in the output.
  auto raw_in = [](const std::string& out) {
    for (const char* raw : {"\u202E", "\u2066", "\u2069", "\u2028"}) {
      if (out.find(raw) != std::string::npos) return true;
    }
    return false;
  };

  const std::string id = create({"--title", title});
  auto echoed = on_terminal({"task", "checklist", "add", id, "--text", title});
  ASSERT_EQ(echoed.status, 0) << echoed.err;
  EXPECT_NE(echoed.out.find("\"text\": \"" + shown + "\""), std::string::npos) << echoed.out;
  EXPECT_FALSE(raw_in(echoed.out)) << echoed.out;

  auto listed = on_terminal({"task", "list"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  // In the list table the cleaned title sits between spaces.
  EXPECT_NE(listed.out.find(" " + shown + " "), std::string::npos) << listed.out;
  EXPECT_FALSE(raw_in(listed.out)) << listed.out;

  auto show = on_terminal({"task", "show", id});
  ASSERT_EQ(show.status, 0) << show.err;
  // `show` starts with the cleaned title wrapped in the bold and reset terminal escapes.
  EXPECT_TRUE(show.out.starts_with("\x1b[1m" + shown + "\x1b[0m\n")) << show.out;
  EXPECT_FALSE(raw_in(show.out)) << show.out;

  // JSON output keeps the title exactly as stored.
  EXPECT_EQ(cli_json({"task", "show", id})["metadata"]["title"], title);
  EXPECT_EQ(cli_json({"task", "list"})[0]["title"], title);
}

TEST_F(TaskCommands, DeleteThenUndoRestoresTheBytes) {
  create({"--title", "a"});
  // The spacing, the comment line, the CRLF endings and the non-ASCII body make this file differ
  // from what the program would write itself. So only a byte-exact restore passes the check at the
  // end.
  const std::string original = "---\nid: T-001\ntitle:   hand   edited\n# note\n---\r\nbody \xE2\x9C\x93\r\n";
  write_file(task("T-001"), original);

  json preview = cli_json({"task", "delete", "T-001", "--preview"});
  EXPECT_EQ(preview["changes"][0]["kind"], "delete");
  // The preview's "before" is the file's exact text, and the file is still there afterwards.
  EXPECT_EQ(preview["changes"][0]["before"], original);
  EXPECT_TRUE(fsys::exists(task("T-001")));

  json out = cli_json({"task", "delete", "T-001"});
  EXPECT_EQ(out["output"], (json{{"id", "T-001"}, {"path", task("T-001").string()}}));
  EXPECT_FALSE(fsys::exists(task("T-001")));
  EXPECT_EQ(cli_json({"status"})["task_count"], 0);
  auto again = cli({"--project", root().string(), "task", "delete", "T-001"});
  // A second delete of the same task exits with 4.
  EXPECT_EQ(again.status, 4);

  // The stored audit entry's undo record, run through the operation.
  auto project = project::Project::load(root());
  ASSERT_TRUE(project);
  auto indexer = index::indexer::Indexer::open(project->root);
  ASSERT_TRUE(indexer);
  // Builds the operation context from the loaded project and indexer with the CLI actor, which is
  // what TaskDeleteOp::undo needs.
  ops::context::OperationContext ctx{ops::actor::Actor::cli(), std::move(*project), std::move(*indexer)};
  std::optional<std::string> undo;
  {
    // The connection is held only inside this block, which ends before undo runs on the same
    // context.
    auto conn = ctx.indexer.lock();
    ASSERT_TRUE(conn);
    ops::audit::AuditFilter filter;
    filter.op_name = "task.delete";
    auto entries = ops::audit::list_audit(conn->db(), filter);
    ASSERT_TRUE(entries);
    // There must be exactly one task.delete entry, and it must be the audit id printed by the
    // delete.
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ(entries->front().id, out["audit_id"]);
    undo = entries->front().undo_data;
  }
  ASSERT_TRUE(undo);
  // Running the stored undo record must bring back the original bytes and restore the index count
  // to 1.
  auto restored = ops::tasks::TaskDeleteOp().undo(ctx, *undo);
  ASSERT_TRUE(restored) << restored.error().message();
  EXPECT_EQ(read_file(task("T-001")), original);
  EXPECT_EQ(cli_json({"status"})["task_count"], 1);
}

TEST_F(TaskCommands, DeleteWithTheSameKeyTwiceDeletesOnce) {
  create({"--title", "a"});
  json first = cli_json({"task", "delete", "T-001", "--idempotency-key", "d"});
  // This new task takes T-002, since the counter already passed 1. T-001 is then written again by
  // hand.
  create({"--title", "b"});
  write_file(task("T-001"), "---\nid: T-001\ntitle: new\n---\n");
  json second = cli_json({"task", "delete", "T-001", "--idempotency-key", "d"});
  // The second delete with key "d" replays the first result and does not touch the new T-001.
  EXPECT_EQ(first, second);
  EXPECT_TRUE(fsys::exists(task("T-001")));
}

}  // namespace
}  // namespace vostrel::e2e
