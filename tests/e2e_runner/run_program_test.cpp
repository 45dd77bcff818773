// The program runner of the end-to-end tests: both output streams are read
// at once whatever their sizes, a terminal on stdout is a terminal, and the
// file size limit makes a write fail instead of killing the child.
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace vostrel::test {
namespace {

// Runs `script` with /bin/sh; a runner that stalls is ended by the alarm
// instead of hanging the suite.
ProgramResult shell(const std::string& script, ProgramRun run = {}) {
  run.args = {"-c", script};
  ::alarm(60);
  auto result = run_program("/bin/sh", run);
  ::alarm(0);
  return result;
}

// Far more than a pipe's buffer (64 KiB on Linux).
constexpr std::size_t kLarge = std::size_t{1} << 20;

TEST(RunProgram, EitherStreamMayFillItsPipeBeforeTheOtherIsWritten) {
  const std::string large = "head -c " + std::to_string(kLarge) + " /dev/zero";
  struct Case {
    std::string script;
    std::size_t out_size;
    std::size_t err_size;
  };
  const std::vector<Case> cases = {
      {large + " >&2; echo out", 4, kLarge},
      {large + "; echo err >&2", kLarge, 4},
      {large + " >&2; " + large, kLarge, kLarge},
  };
  for (const auto& c : cases) {
    auto result = shell(c.script);
    EXPECT_EQ(result.status, 0) << c.script;
    EXPECT_EQ(result.out.size(), c.out_size) << c.script;
    EXPECT_EQ(result.err.size(), c.err_size) << c.script;
  }
}

TEST(RunProgram, StdoutOnATerminalIsATerminalThatAddsNoCarriageReturns) {
  ProgramRun run;
  run.stdout_on_terminal = true;
  auto result = shell("test -t 1 && echo terminal; test -t 2 || echo 'no terminal' >&2", run);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "terminal\n");
  EXPECT_EQ(result.err, "no terminal\n");
  EXPECT_EQ(shell("test -t 1 || echo pipe").out, "pipe\n");
}

TEST(RunProgram, AWritePastTheFileSizeLimitFailsWithoutKillingTheChild) {
  TempDir dir;
  ProgramRun run;
  run.cwd = dir.path();
  run.file_size_limit = 4096;
  auto result = shell("head -c 10000 /dev/zero > big; echo \"status $?\"", run);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out, "status 0\n");
  EXPECT_NE(result.err.find("File too large"), std::string::npos) << result.err;
}

TEST(RunProgram, OutputSentToFilesIsReadBackFromThem) {
  TempDir dir;
  ProgramRun run;
  run.args = {"-c", "echo out; echo err >&2; exit 3"};
  run.stdout_file = dir.path() / "out";
  run.stderr_file = dir.path() / "err";
  auto result = finish_program(start_program("/bin/sh", run));
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.out, "out\n");
  EXPECT_EQ(result.err, "err\n");
}

}  // namespace
}  // namespace vostrel::test
