// The real vostrel-cli program: the parser's answers on the right streams
// with the right exit statuses.
#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace vostrel::cli {
namespace {

class ProgramTest : public ::testing::Test {
 protected:
  // Runs the built binary whose path is VOSTREL_CLI_PATH, from the temporary folder, so settings,
  // plugins and logs of the running user are not read or written.
  test::ProgramResult run(std::vector<std::string> args) {
    test::ProgramRun run;
    run.args = std::move(args);
    // Every per-user folder points into the test's own folder.
    run.env = {{"HOME", (home_.path() / "home").string()},
               {"XDG_CONFIG_HOME", (home_.path() / "config").string()},
               {"XDG_STATE_HOME", (home_.path() / "state").string()},
               {"VOSTREL_SETTINGS_PATH", (home_.path() / "settings.json").string()},
               {"VOSTREL_PLUGINS_DIR", (home_.path() / "plugins").string()},
               {"VOSTREL_LOG_DIR", (home_.path() / "logs").string()}};
    run.cwd = home_.path();
    return test::run_program(VOSTREL_CLI_PATH, run);
  }

  test::TempDir home_;
};

// Without arguments the help goes to standard error, not standard output, and the exit status is
// 2.
TEST_F(ProgramTest, NoArgumentsPrintTheHelpOnStandardErrorWithStatus2) {
  auto result = run({});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(
      result.err.starts_with("Vostrel — local-first project management. Plain files. Real projects.\n"))
      << result.err;
  EXPECT_NE(result.err.find("Usage: vostrel-cli"), std::string::npos);
}

TEST_F(ProgramTest, VersionIsPrintedOnStandardOutput) {
  // Both the long and the short flag print the name and version on standard output with status 0.
  for (const char* flag : {"--version", "-V"}) {
    auto result = run({flag});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "vostrel-cli 0.5.0\n");
    EXPECT_EQ(result.err, "");
  }
}

TEST_F(ProgramTest, HelpIsPrintedOnStandardOutput) {
  // Help given by flag, by subcommand, or after a global option goes to standard output with
  // status 0.
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"help"}, {"--json", "help"}}) {
    auto result = run(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(
        result.out.starts_with("Vostrel — local-first project management. Plain files. Real projects.\n"));
    EXPECT_EQ(result.err, "");
  }
}

// `serve` is registered where the program is put together, outside the
// command line's module, and is still one of the program's commands.
TEST_F(ProgramTest, ServeIsACommandOfTheProgram) {
  // `help serve` must show that command's usage and its `--client-name` option, proving serve is
  // wired into the parser.
  auto help = run({"help", "serve"});
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_NE(help.out.find("Usage: vostrel-cli serve"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("--client-name"), std::string::npos) << help.out;
  auto listing = run({"--help"});
  // The top-level listing shows the command on its own indented line.
  EXPECT_NE(listing.out.find("\n  serve "), std::string::npos) << listing.out;
}

TEST_F(ProgramTest, ParseErrorsGoToStandardErrorWithStatus2) {
  // A misspelled subcommand prints the error, a suggestion, the usage and a hint, all on standard
  // error, with nothing on standard output.
  auto unknown = run({"hlep"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err,
            "error: unrecognized subcommand 'hlep'\n\n"
            "  tip: a similar subcommand exists: 'help'\n\n"
            "Usage: vostrel-cli [OPTIONS] SUBCOMMAND\n\n"
            "For more information, try '--help'.\n");
  auto option = run({"--jsonn"});
  EXPECT_EQ(option.status, 2);
  EXPECT_NE(option.err.find("tip: a similar argument exists: '--json'"), std::string::npos) << option.err;
  // A global flag given twice is a parse error even when the rest of the line is valid.
  auto repeated = run({"--json", "--json", "help"});
  EXPECT_EQ(repeated.status, 2);
  EXPECT_TRUE(repeated.err.starts_with("error: the argument '--json' cannot be used multiple times\n"));
  // An option missing its value fails with status 2; only the "error: " prefix is pinned.
  auto missing_value = run({"help", "--project"});
  EXPECT_EQ(missing_value.status, 2);
  EXPECT_TRUE(missing_value.err.starts_with("error: ")) << missing_value.err;
}

}  // namespace
}  // namespace vostrel::cli
