// The command tree and the parser's own answers, on a small tree built the
// way the real commands register themselves.
#include "cli/tree.h"

#include <gtest/gtest.h>

#include "cli/argparse.h"

namespace vostrel::cli {
namespace {

// Holds every value the `task list` options can write. Each command's setup asks
// `command.args<Seen>()` for its own copy, and its action copies that copy into `seen_`, so a test
// sees only what the last successful run stored.
struct Seen {
  std::string command;
  tree::Invocation invocation;
  std::optional<std::uint32_t> limit;
  std::optional<bool> done;
  std::optional<std::string> title;
  std::vector<std::string> tags;
  std::vector<std::string> assignees;
  bool flag = false;
};

// A tree like the program's: a leaf `status`, a group `task` with `list`
// (numbers, booleans, lists, a flag) and a nested group `comment` with `add`.
class TreeTest : public ::testing::Test {
 protected:
  // Builds the tree's entries the way real commands register. The groups `task` and `task comment`
  // have no setup. Each leaf has a setup that declares its options and an `on_run` action. Every
  // setup captures `this`, so actions write into this fixture's `seen_`.
  std::vector<tree::CommandEntry> entries() {
    // Makes a setup for a command without options. `name` is captured by value because the action
    // runs after `leaf` has returned. `seen` is captured by reference to the storage that
    // `args<Seen>()` returned.
    auto leaf = [this](std::string name) {
      return [this, name](tree::Command& command) {
        auto& seen = command.args<Seen>();
        command.on_run([this, name, &seen](const tree::Invocation& invocation) {
          seen_ = seen;
          seen_.command = name;
          seen_.invocation = invocation;
          return error::CliResult{};
        });
      };
    };
    // The entries are not in path order (`task` comes before `status`). The help test expects
    // `status` before `task`, which follows `.order` (1 and 2), not the list position.
    return {
        {.path = {"task"}, .order = 2, .about = "Task operations"},
        {.path = {"status"}, .order = 1, .about = "Show project info", .setup = leaf("status")},
        {.path = {"task", "list"},
         .order = 1,
         .about = "List tasks",
         .setup =
             [this](tree::Command& command) {
               auto& seen = command.args<Seen>();
               argparse::add_u32(command.app(), "--limit", seen.limit, "LIMIT");
               argparse::add_bool(command.app(), "--done", seen.done, "DONE");
               argparse::add_text(command.app(), "--title", seen.title, "TITLE");
               // With `Split::None`, each `--tag` value is kept whole: `--tag b,c` stays one entry
               // "b,c".
               argparse::add_text_list(command.app(), "--tag", seen.tags, "TAGS", argparse::Split::None);
               // With `Split::Comma`, each `--assignees` value is cut at commas: `x,y` gives two
               // entries, and a later `z` is appended after them.
               argparse::add_text_list(command.app(), "--assignees", seen.assignees, "ASSIGNEES",
                                       argparse::Split::Comma);
               // A flag takes no value. `--mine=false` and a second `--mine` are both usage errors
               // (status 2).
               argparse::add_flag(command.app(), "--mine", seen.flag);
               command.on_run([this, &seen](const tree::Invocation& invocation) {
                 seen_ = seen;
                 seen_.command = "task list";
                 seen_.invocation = invocation;
                 return error::CliResult{};
               });
             }},
        {.path = {"task", "comment"}, .order = 2, .about = "Per-task comment thread"},
        {.path = {"task", "comment", "add"},
         .order = 1,
         .about = "Add a comment",
         .setup = leaf("comment add")},
    };
  }

  // Parses and, when the parser does not answer by itself, runs the action.
  tree::Outcome parse(std::vector<std::string> args) {
    // A new tree is built for every call, so the options and repeat counts stored by an earlier
    // parse start over. `seen_` is not reset: after a failed parse it still holds the previous
    // run's values.
    tree_ = std::make_unique<tree::Tree>("vostrel-cli", entries_);
    auto outcome = tree_->parse(args);
    // An empty `exit_status` means the parser answered nothing by itself (no help, version or
    // error). An action must then exist, and it runs with the project and json settings taken from
    // the global options.
    if (!outcome.exit_status) {
      EXPECT_TRUE(outcome.action);
      auto result = outcome.action(tree::Invocation{outcome.cli.project, outcome.cli.json});
      EXPECT_TRUE(result.has_value());
    }
    return outcome;
  }

  std::vector<tree::CommandEntry> entries_ = entries();
  std::unique_ptr<tree::Tree> tree_;
  Seen seen_;
};

// Global options may come before the subcommand, between group and leaf, or after the leaf. `-v`
// and `--verbose` set the same value.
TEST_F(TreeTest, GlobalOptionsAreAcceptedAtAnyDepth) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--json", "-v", "--project", "p", "task", "list"},
           {"task", "--json", "list", "-v", "--project", "p"},
           {"task", "list", "--project", "p", "--verbose", "--json"},
       }) {
    auto outcome = parse(args);
    ASSERT_FALSE(outcome.exit_status) << outcome.err;
    EXPECT_TRUE(outcome.cli.json);
    EXPECT_TRUE(outcome.cli.verbose);
    EXPECT_EQ(outcome.cli.project, std::filesystem::path("p"));
    EXPECT_EQ(seen_.command, "task list");
  }
}

// Repeats of a global option are counted across every depth, so `-v` before `task` and again
// before `list` is a repeat. The bundled `-vv` also counts as two. Each case ends with status 2,
// the error only on standard error, and nothing on standard output.
TEST_F(TreeTest, AGlobalFlagGivenTwiceAnywhereIsAUsageError) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--json", "status", "--json"},
           {"-v", "task", "-v", "list"},
           {"-vv", "status"},
           {"--project", "a", "status", "--project", "b"},
       }) {
    auto outcome = parse(args);
    ASSERT_EQ(outcome.exit_status, 2);
    EXPECT_TRUE(outcome.err.starts_with("error: the argument '")) << outcome.err;
    EXPECT_NE(outcome.err.find("cannot be used multiple times"), std::string::npos) << outcome.err;
    EXPECT_TRUE(outcome.out.empty());
  }
}

// `--title` and `--mine` each accept one occurrence, and the message names the option with its
// value name as declared.
TEST_F(TreeTest, SingleValueOptionsAndFlagsRefuseRepeats) {
  auto twice = parse({"task", "list", "--title", "a", "--title", "b"});
  EXPECT_EQ(twice.exit_status, 2);
  EXPECT_TRUE(twice.err.starts_with("error: the argument '--title <TITLE>' cannot be used multiple times\n"))
      << twice.err;
  auto flag = parse({"task", "list", "--mine", "--mine"});
  EXPECT_EQ(flag.exit_status, 2);
  EXPECT_TRUE(flag.err.starts_with("error: the argument '--mine' cannot be used multiple times\n"))
      << flag.err;
  auto with_value = parse({"task", "list", "--mine=false"});
  EXPECT_EQ(with_value.exit_status, 2);
}

// Only plain unsigned decimal is accepted. "010" reads as 10, not as octal, and 4294967295 (2^32 −
// 1) is the largest `uint32` value.
TEST_F(TreeTest, NumbersArePlainDecimal) {
  auto ten = parse({"task", "list", "--limit", "010"});
  ASSERT_FALSE(ten.exit_status) << ten.err;
  EXPECT_EQ(seen_.limit, 10u);
  auto largest = parse({"task", "list", "--limit", "4294967295"});
  ASSERT_FALSE(largest.exit_status) << largest.err;
  EXPECT_EQ(seen_.limit, 4294967295u);

  struct Case {
    std::string value, reason;
  };
  // Each rejected value with its expected reason. A sign, a hex prefix, a leading space or an
  // exponent each fail as an invalid digit. 4294967296, one past the largest value, fails as too
  // large, and an empty value has its own reason.
  for (const auto& c : std::vector<Case>{
           {"0x10", "invalid digit found in string"},
           {"-1", "invalid digit found in string"},
           {"+5", "invalid digit found in string"},
           {" 5", "invalid digit found in string"},
           {"1e3", "invalid digit found in string"},
           {"4294967296", "number too large to fit in target type"},
           {"", "cannot parse integer from empty string"},
       }) {
    auto outcome = parse({"task", "list", "--limit", c.value});
    ASSERT_EQ(outcome.exit_status, 2) << c.value;
    // Every rejection follows one layout: the value quoted as typed, the option with its value
    // name, then the reason.
    EXPECT_TRUE(outcome.err.starts_with("error: invalid value '" + c.value +
                                        "' for '--limit <LIMIT>': " + c.reason + "\n"))
        << outcome.err;
  }
}

// `--done` accepts only the lowercase words `true` and `false`. Other spellings, digits and
// `yes`/`on` are usage errors.
TEST_F(TreeTest, BooleansAreExactlyTrueOrFalse) {
  ASSERT_FALSE(parse({"task", "list", "--done", "true"}).exit_status);
  EXPECT_EQ(seen_.done, true);
  ASSERT_FALSE(parse({"task", "list", "--done", "false"}).exit_status);
  EXPECT_EQ(seen_.done, false);
  for (std::string value : {"TRUE", "yes", "1", "on", "False"}) {
    auto outcome = parse({"task", "list", "--done", value});
    EXPECT_EQ(outcome.exit_status, 2) << value;
    EXPECT_TRUE(outcome.err.starts_with("error: invalid value '" + value + "' for '--done <DONE>'"))
        << outcome.err;
  }
}

// The occurrences of both lists are interleaved on the command line, and each list keeps the order
// of its own occurrences.
TEST_F(TreeTest, ListsKeepCommandLineOrderAndSplitOnlyWhereDeclared) {
  auto outcome =
      parse({"task", "list", "--tag", "b,c", "--assignees", "x,y", "--tag", "a", "--assignees", "z"});
  ASSERT_FALSE(outcome.exit_status) << outcome.err;
  EXPECT_EQ(seen_.tags, (std::vector<std::string>{"b,c", "a"}));
  EXPECT_EQ(seen_.assignees, (std::vector<std::string>{"x", "y", "z"}));
}

// A text option given bytes that are not valid UTF-8 (here `\xff`) fails with status 2 before any
// action runs.
TEST_F(TreeTest, TextMustBeValidUtf8) {
  auto outcome = parse({"task", "list", "--title", "bad\xff"});
  EXPECT_EQ(outcome.exit_status, 2);
  EXPECT_TRUE(outcome.err.starts_with("error: invalid UTF-8 was detected in one or more arguments\n"))
      << outcome.err;
}

// Giving no subcommand where one is needed (at the root, with only global options, or at either
// group) prints that level's help on standard error with status 2, and without an `error:` line.
TEST_F(TreeTest, AGroupGivenAloneShowsItsHelpOnStandardError) {
  for (const auto& args :
       std::vector<std::vector<std::string>>{{}, {"--json"}, {"task"}, {"task", "comment"}}) {
    auto outcome = parse(args);
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_TRUE(outcome.out.empty());
    EXPECT_NE(outcome.err.find("Usage: vostrel-cli"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find("error:"), std::string::npos) << outcome.err;
  }
  // The root's help, shown when no arguments are given, contains the program's about text.
  EXPECT_NE(parse({}).err.find(tree::kAbout), std::string::npos);
  auto task = parse({"task"});
  EXPECT_NE(task.err.find("Usage: vostrel-cli task [OPTIONS] SUBCOMMAND"), std::string::npos) << task.err;
  EXPECT_NE(task.err.find("comment"), std::string::npos);
}

// `--help` and `--version` exit with 0, write only to standard output, and leave standard error
// empty.
TEST_F(TreeTest, HelpAndVersionAreAnsweredOnStandardOutput) {
  auto help = parse({"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_TRUE(help.err.empty());
  EXPECT_TRUE(help.out.starts_with(std::string(tree::kAbout) + "\n")) << help.out;
  // Commands appear in their declared order, `help` last.
  auto status_at = help.out.find("  status");
  auto task_at = help.out.find("  task");
  auto help_at = help.out.find("  help");
  EXPECT_LT(status_at, task_at);
  EXPECT_LT(task_at, help_at);
  // The root help lists the global options with their texts as declared, including the short forms
  // `-v` and `-V`.
  for (const char* text :
       {"--project PATH", "Project root. Defaults to walking up from CWD looking for `.vostrel/project.json`",
        "Emit JSON instead of pretty output. Auto-engages when stdout is a pipe", "-v,--verbose",
        "Verbose logging to stderr", "-V,--version"}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  }

  auto version = parse({"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.out, "vostrel-cli 0.5.0\n");
  EXPECT_EQ(parse({"-V"}).out, "vostrel-cli 0.5.0\n");

  // `-h` is the short form of help on a nested command too, and its usage line names the full path
  // and the command's options.
  auto nested = parse({"task", "list", "-h"});
  EXPECT_EQ(nested.exit_status, 0);
  EXPECT_NE(nested.out.find("Usage: vostrel-cli task list [OPTIONS]"), std::string::npos) << nested.out;
  EXPECT_NE(nested.out.find("--limit LIMIT"), std::string::npos) << nested.out;
}

// `--version` and `-V` exist only at the root. Below it they are unknown arguments, reported on
// standard error with status 2.
TEST_F(TreeTest, VersionBelongsToTheRootOnly) {
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"status", "--version"}, {"task", "list", "-V"}}) {
    auto outcome = parse(args);
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_TRUE(outcome.out.empty());
    EXPECT_TRUE(outcome.err.starts_with("error: unexpected argument '")) << outcome.err;
  }
}

// `help` followed by a path prints the same text as that path with `--help`. It works at the root,
// inside a group (`task help list`), and for nested paths. An unknown name after `help` gets the
// same suggestion as an unknown subcommand.
TEST_F(TreeTest, TheHelpSubcommandPrintsTheHelpOfAnyCommand) {
  auto root = parse({"help"});
  EXPECT_EQ(root.exit_status, 0);
  EXPECT_EQ(root.out, parse({"--help"}).out);
  auto nested = parse({"help", "task", "comment", "add"});
  EXPECT_EQ(nested.exit_status, 0);
  EXPECT_NE(nested.out.find("Usage: vostrel-cli task comment add"), std::string::npos) << nested.out;
  auto in_group = parse({"task", "help", "list"});
  EXPECT_EQ(in_group.exit_status, 0);
  EXPECT_EQ(in_group.out, parse({"task", "list", "--help"}).out);
  auto unknown = parse({"help", "tsak"});
  EXPECT_EQ(unknown.exit_status, 2);
  EXPECT_NE(unknown.err.find("tip: a similar subcommand exists: 'task'"), std::string::npos) << unknown.err;
}

// A misspelt subcommand or option gets a `tip:` line naming the closest declared name. The full
// layout is: error, tip, usage of the level where it failed, and a pointer to `--help`.
TEST_F(TreeTest, UnknownWordsGetASuggestionWhenSomethingIsClose) {
  auto command = parse({"stauts"});
  EXPECT_EQ(command.exit_status, 2);
  EXPECT_EQ(command.err,
            "error: unrecognized subcommand 'stauts'\n\n"
            "  tip: a similar subcommand exists: 'status'\n\n"
            "Usage: vostrel-cli [OPTIONS] SUBCOMMAND\n\n"
            "For more information, try '--help'.\n");
  auto option = parse({"task", "list", "--limt", "3"});
  EXPECT_EQ(option.exit_status, 2);
  EXPECT_TRUE(
      option.err.starts_with("error: unexpected argument '--limt' found\n\n"
                             "  tip: a similar argument exists: '--limit'\n\n"
                             "Usage: vostrel-cli task list [OPTIONS]\n"))
      << option.err;
  // Nothing is close enough to "zzzzzz", so no tip line is printed.
  auto far = parse({"zzzzzz"});
  EXPECT_EQ(far.exit_status, 2);
  EXPECT_EQ(far.err.find("tip:"), std::string::npos);
  auto extra = parse({"status", "extra"});
  EXPECT_EQ(extra.exit_status, 2);
  EXPECT_TRUE(extra.err.starts_with("error: unexpected argument 'extra' found\n")) << extra.err;
  // An unknown argument is reported even where a subcommand is missing.
  auto in_group = parse({"task", "--bogus"});
  EXPECT_TRUE(in_group.err.starts_with("error: unexpected argument '--bogus' found")) << in_group.err;
}

// Every way the parser echoes an argument back keeps it to one line that
// cannot drive a terminal: controls, line breaks, bidirectional controls,
// separators and invalid UTF-8 show as U+FFFD.
TEST_F(TreeTest, AnEchoedArgumentIsOneSafeLine) {
  // The UTF-8 bytes of U+FFFD. Every character that is replaced becomes exactly one copy of them.
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  struct Case {
    std::vector<std::string> args;
    std::string first_line;
  };
  // Worked first case: in "1 ESC ]0;x BEL LF 2", the ESC, BEL and LF each become one `r`, giving
  // "1" r "]0;x" r r "2". A CR LF pair becomes two `r`, and so does each pair of separator or
  // isolate characters.
  const Case cases[] = {
      {{"task", "list", "--limit", "1\x1b]0;x\a\n2"},
       "error: invalid value '1" + r + "]0;x" + r + r +
           "2' for '--limit <LIMIT>': invalid digit found in string\n"},
      {{"task", "list", "--done", "tr\u202Eue\xff"},
       "error: invalid value 'tr" + r + "ue" + r + "' for '--done <DONE>': expected `true` or `false`\n"},
      {{"task", "list", "--zz\r\nerror: forged"},
       "error: unexpected argument '--zz" + r + r + "error: forged' found\n"},
      {{"zz\u2028\u2066zz"}, "error: unrecognized subcommand 'zz" + r + r + "zz'\n"},
      {{"status", "x\tx\xC2\x9B"}, "error: unexpected argument 'x" + r + "x" + r + "' found\n"},
      {{"help", "zz\x1b[2J"}, "error: unrecognized subcommand 'zz" + r + "[2J'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto outcome = parse(c.args);
    EXPECT_EQ(outcome.exit_status, 2);
    // The first line, including its newline, must match exactly.
    EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n') + 1), c.first_line);
    // The first blank-line break must come right after the first line. A line break smuggled in
    // through the echoed argument would show up as an earlier `\n\n` or a different first line.
    EXPECT_EQ(outcome.err.find("\n\n"), c.first_line.size() - 1) << outcome.err;
  }
}

// Only one command path is accepted per run. A second command word after a complete command is an
// extra argument and ends with status 2.
TEST_F(TreeTest, ASecondCommandIsNotAccepted) {
  EXPECT_EQ(parse({"status", "status"}).exit_status, 2);
  EXPECT_EQ(parse({"task", "list", "status"}).exit_status, 2);
}

// A command's setup runs only when the arguments name it. `--help` at the root runs none. A value
// that equals a command's name (`status` after `task show`) also runs that command's setup, and it
// runs before `task show`'s.
TEST(TreeLazySetupTest, OnlyCommandsNamedInTheArgumentsDeclareTheirOptions) {
  std::vector<std::string> prepared;
  auto counted = [&prepared](std::string name) {
    return [&prepared, name](tree::Command& command) {
      prepared.push_back(name);
      command.on_run([](const tree::Invocation&) { return error::CliResult{}; });
    };
  };
  std::vector<tree::CommandEntry> entries{
      {.path = {"status"}, .order = 1, .about = "s", .setup = counted("status")},
      {.path = {"task"}, .order = 2, .about = "t"},
      {.path = {"task", "list"}, .order = 1, .about = "l", .setup = counted("task list")},
      {.path = {"task", "show"}, .order = 2, .about = "w", .setup = counted("task show")},
  };
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> prepared;
  };
  for (const auto& c : std::vector<Case>{
           {{"task", "show", "x"}, {"task show"}},
           {{"--json", "status"}, {"status"}},
           {{"help", "task", "list"}, {"task list"}},
           // A value that happens to be a command's name only costs its setup.
           {{"task", "show", "status"}, {"status", "task show"}},
           {{"--help"}, {}},
       }) {
    prepared.clear();
    // A new tree for every case, and `prepared` is cleared before it, so each expected list counts
    // only that parse's setups.
    tree::Tree tree("vostrel-cli", entries);
    (void)tree.parse(c.args);
    EXPECT_EQ(prepared, c.prepared) << c.args.front();
  }
}

// Every registered command declares its options without breaking the tree.
TEST(TreeLazySetupTest, EveryRegisteredCommandPreparesAndShowsItsHelp) {
  // Runs over the program's global registry, which must not be empty. For each registered path,
  // `help <path>` must succeed and print a usage line naming that path, so every setup runs
  // without aborting.
  ASSERT_FALSE(tree::registered().empty());
  for (const auto& entry : tree::registered()) {
    std::vector<std::string> args{"help"};
    args.insert(args.end(), entry.path.begin(), entry.path.end());
    tree::Tree tree("vostrel-cli", tree::registered());
    auto outcome = tree.parse(args);
    EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
    std::string usage = "Usage: vostrel-cli";
    for (const auto& name : entry.path) usage += " " + name;
    EXPECT_NE(outcome.out.find(usage), std::string::npos) << outcome.out;
  }
}

// A broken tree aborts with a message. A path whose parent group is missing aborts when the tree
// is built, and so does a group without children. A setup that never calls `on_run` is only run
// lazily, so it aborts at parse time with the group's message.
TEST(TreeDeathTest, ACommandWithoutItsGroupIsAProgrammingError) {
  std::vector<tree::CommandEntry> orphan{
      {.path = {"doc", "show"}, .order = 1, .about = "x", .setup = [](tree::Command& c) {
         c.on_run([](const tree::Invocation&) { return error::CliResult{}; });
       }}};
  EXPECT_DEATH(tree::Tree("vostrel-cli", orphan), "no parent for `doc show`");
  std::vector<tree::CommandEntry> empty_group{{.path = {"doc"}, .order = 1, .about = "x"}};
  EXPECT_DEATH(tree::Tree("vostrel-cli", empty_group), "`vostrel-cli doc` has no subcommands");
  // A setup that names no action is found out when the command is prepared.
  std::vector<tree::CommandEntry> no_action{
      {.path = {"doc"}, .order = 1, .about = "x", .setup = [](tree::Command&) {}}};
  tree::Tree tree("vostrel-cli", no_action);
  EXPECT_DEATH((void)tree.parse({"doc"}), "`vostrel-cli doc` has no subcommands");
}

}  // namespace
}  // namespace vostrel::cli
