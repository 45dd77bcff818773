// Through the real program: what it writes on standard error (error, usage,
// warning and waiting lines) never carries a file's content, a file name or
// an argument raw, whatever the output mode. ESC and the other controls, the
// bidirectional controls and the line and paragraph separators show as
// U+FFFD, and what follows "error: " stays one line.
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_tasks/support.h"
#include "support/lock_holder.h"

namespace vostrel::e2e {
namespace {

namespace fsys = std::filesystem;

const std::string kR = "\xEF\xBF\xBD";  // U+FFFD
// Sets the terminal's title (ESC ] … BEL), turns the rest of the line
// around (U+202E) and starts a line (U+2028).
const std::string kHostile = "hi\x1b]0;pwned\a\u202Egh \u2028ok";
const std::string kHostileShown = "hi" + kR + "]0;pwned" + kR + kR + "gh " + kR + "ok";

class ErrorLines : public CliTest {
 protected:
  void SetUp() override { init_project(); }

  struct ModeResult {
    bool json;  // the output mode
    test::ProgramResult result;
  };

  // Runs `args` with standard output on a terminal (text mode), on a pipe
  // (JSON by itself) and on a terminal with --json.
  std::vector<ModeResult> in_every_mode(const std::vector<std::string>& args) {
    std::vector<ModeResult> results;
    for (const bool terminal : {true, false}) {
      auto run = cli_run(args);
      run.stdout_on_terminal = terminal;
      results.push_back({!terminal, test::run_program(VOSTREL_CLI_PATH, run)});
    }
    std::vector<std::string> json_args{"--json"};
    json_args.insert(json_args.end(), args.begin(), args.end());
    auto run = cli_run(json_args);
    run.stdout_on_terminal = true;
    results.push_back({true, test::run_program(VOSTREL_CLI_PATH, run)});
    return results;
  }
};

TEST_F(ErrorLines, NothingEchoedBackReachesTheTerminalRaw) {
  // The file's own YAML escapes give the priority the raw characters.
  write_file(task("T-001"),
             "---\nid: T-001\ntitle: Hostile\nstatus: todo\n"
             "priority: \"hi\\e]0;pwned\\a\\u202Egh \\u2028ok\"\n---\n");
  const std::string project = root().string();
  const fsys::path elsewhere = dir_.path() / "else\x1b[2J\u202Ewhere";
  const std::string elsewhere_shown = (dir_.path() / ("else" + kR + "[2J" + kR + "where")).string();
  struct Case {
    std::string name;
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"a task file's content",
       {"--project", project, "task", "show", "T-001"},
       2,
       "error: parse error in " + task("T-001").string() + ": unknown priority: " + kHostileShown + "\n"},
      {"an option's value",
       {"--project", project, "task", "create", "--title", "t", "--priority", "hi\u202Egh\nerror: forged"},
       1,
       "error: serialization error: unknown variant `hi" + kR + "gh" + kR +
           "error: forged`, expected one of `low`, `medium`, `high`, `critical`\n"},
      {"a document's name",
       {"--project", project, "doc", "show", "evil\u202Efdp.md"},
       3,
       "error: not found: doc evil" + kR + "fdp.md\n"},
      {"an unknown option",
       {"--project", project, "status", "--ver\x1b]0;x\abose"},
       2,
       "error: unexpected argument '--ver" + kR + "]0;x" + kR +
           "bose' found\n\n"
           "  tip: a similar argument exists: '--verbose'\n\n"
           "Usage: vostrel-cli status [OPTIONS]\n\nFor more information, try '--help'.\n"},
      {"a project folder's name",
       {"--project", elsewhere.string(), "status"},
       3,
       "error: no project found at " + elsewhere_shown + " (and no `.vostrel/project.json` in any parent)\n"},
      {"the tool server's failure",
       {"--project", elsewhere.string(), "serve"},
       1,
       "error: mcp server error: internal error: failed to load project: no project found at " +
           elsewhere_shown + " (and no `.vostrel/project.json` in any parent)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [json, result] : in_every_mode(c.args)) {
      SCOPED_TRACE(json ? "json" : "text");
      EXPECT_EQ(result.status, c.status);
      EXPECT_EQ(result.err, c.err);
      EXPECT_EQ(result.out, "");
    }
  }
}

// JSON on standard output keeps the text as stored, the table shows it
// safe, and the warning about a broken file is the same safe line in both.
TEST_F(ErrorLines, JsonKeepsTheTextAsStored) {
  auto created = cli({"--project", root().string(), "task", "create", "--title", kHostile});
  ASSERT_EQ(created.status, 0) << created.err;
  write_file(task("T-002"), "---\nid: T-002\ntitle: x\nstatus: todo\npriority: \"\\e[2J\"\n---\n");
  // The index is built again from the files, the broken one recorded.
  fsys::remove(root() / ".vostrel" / "index.db");
  for (const auto& [json, listed] : in_every_mode({"--project", root().string(), "task", "list"})) {
    SCOPED_TRACE(json ? "json" : "text");
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.err, "warning: tasks/T-002.md is not indexed: unknown priority: " + kR + "[2J\n");
    if (!json) {
      EXPECT_NE(listed.out.find(kHostileShown), std::string::npos) << listed.out;
      continue;
    }
    const auto tasks = nlohmann::json::parse(listed.out);
    ASSERT_EQ(tasks.size(), 1u) << listed.out;
    EXPECT_EQ(tasks[0]["title"], kHostile);
  }
}

// The program's name is whatever it was started under: the usage lines show
// it as one safe line.
TEST_F(ErrorLines, TheProgramsNameIsShownSafe) {
  const fsys::path hostile = dir_.path() / "vc\x1b]0;x\a\u202E\nvc";
  fsys::create_symlink(VOSTREL_CLI_PATH, hostile);
  auto run = cli_run({"status", "--nope"});
  auto result = test::run_program(hostile, run);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err,
            "error: unexpected argument '--nope' found\n\n"
            "  tip: a similar argument exists: '--project'\n\n"
            "Usage: vc" +
                kR + "]0;x" + kR + kR + kR + "vc status [OPTIONS]\n\nFor more information, try '--help'.\n");
}

// A plugin folder's name and its manifest's error are outside text: each
// invalid plugin's line stays one line behind its bold red "error".
TEST_F(ErrorLines, APluginsErrorLineIsOneSafeLine) {
  write_file(dir_.path() / "plugins" / "bad\x1b]0;x\a\nerror: forged" / "plugin.json", R"({"id":"bad"})");
  auto run = cli_run({"plugin", "list"});
  run.stdout_on_terminal = true;
  auto result = test::run_program(VOSTREL_CLI_PATH, run);
  EXPECT_EQ(result.status, 0);
  const std::string folder = "bad" + kR + "]0;x" + kR + kR + "error: forged";
  EXPECT_EQ(result.err, "\x1b[1m\x1b[31merror\x1b[39m\x1b[0m " + folder + ": plugin " + folder +
                            ": manifest parse failed: missing field `name` at line 1 column 12\n");
}

// The line that says a writer waits names the lock file, whose path holds
// the project folder's name.
TEST_F(ErrorLines, TheWaitingLineIsOneSafeLine) {
  const fsys::path project = dir_.path() / "pro\u202Eject\nwaiting";
  ASSERT_EQ(cli({"init", project.string(), "--name", "Other"}).status, 0);
  test::LockHolder other(project / ".vostrel" / "write.lock");
  auto create = test::start_program(
      VOSTREL_CLI_PATH, cli_run({"--project", project.string(), "task", "create", "--title", "t"}));
  EXPECT_EQ(test::read_error_line(create), "waiting for another writer of this project (" +
                                               dir_.path().string() + "/pro" + kR + "ject" + kR +
                                               "waiting/.vostrel/write.lock)\n");
  other.release();
  auto result = test::finish_program(create);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace vostrel::e2e
