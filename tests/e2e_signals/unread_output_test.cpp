// A change that was made, whose output cannot be written or is never read:
// the command still says the change was made and exits 0, a signal still
// ends it (and the server) within about a second, and the write lock is not
// held while the output waits for its reader. A change that was refused
// ends by a signal as quickly, however its error line waits.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "e2e_signals/support.h"
#include "index/sqlite.h"
#include "support/project_index.h"
#include "support/sanitizer_slowdown.h"

namespace vostrel::e2e {
namespace {

constexpr std::chrono::milliseconds kLimit = std::chrono::seconds(20) * test::kSanitizerSlowdown;

// Runs `run` to its end, its standard output never read back (/dev/full
// reads back without end).
test::ProgramResult run_unread(const test::ProgramRun& run) {
  auto started = test::start_program(VOSTREL_CLI_PATH, run);
  started.stdout_file.reset();
  return test::finish_program(started);
}

class UnreadOutput : public CliTest {
 protected:
  void SetUp() override { init_project(); }

  test::ProgramRun project_run(std::vector<std::string> args) const {
    args.insert(args.begin(), {"--project", root().string()});
    return cli_run(std::move(args));
  }

  // The ids of the audit entries of `op`, oldest first.
  std::vector<std::string> audit_ids(const std::string& op) {
    std::vector<std::string> ids;
    test::with_project_index(root(), [&](index::sqlite::Database& db) {
      auto stmt = db.prepare("SELECT id FROM audit_log WHERE op_name = '" + op + "' ORDER BY rowid");
      ASSERT_TRUE(stmt) << stmt.error().message();
      while (*stmt->step()) ids.push_back(stmt->column_text(0));
    });
    return ids;
  }

  // The number of entries in the audit log.
  std::size_t count_audit_entries() {
    std::size_t count = 0;
    test::with_project_index(root(), [&](index::sqlite::Database& db) {
      auto stmt = db.prepare("SELECT COUNT(*) FROM audit_log");
      ASSERT_TRUE(stmt) << stmt.error().message();
      ASSERT_TRUE(*stmt->step());
      count = static_cast<std::size_t>(stmt->column_int64(0));
    });
    return count;
  }

  // The line a command writes for a change it made but could not print.
  static std::string unwritten_line(const std::string& audit_id, const std::string& why) {
    return "warning: the change was made (" + audit_id + "), but its output could not be written: " + why +
           "\n";
  }

  // Waits until the writer of the pipe read through `fd` is blocked: the
  // pipe holds all but less than a page of what it can, and has for a while.
  static bool writer_blocks(int fd) {
    const int capacity = ::fcntl(fd, F_GETPIPE_SZ);
    const auto settled = std::chrono::milliseconds(300);
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    int last = -1;
    auto since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline) {
      int unread = 0;
      if (::ioctl(fd, FIONREAD, &unread) != 0) return false;
      const auto now = std::chrono::steady_clock::now();
      if (unread != last) {
        last = unread;
        since = now;
      } else if (unread > capacity - 4096 && now - since >= settled) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // A named pipe that is full: a program given it as its standard output
  // blocks at its first write, until `reader` is closed.
  struct FullPipe {
    std::filesystem::path path;
    int reader = -1;
  };
  FullPipe full_pipe() {
    FullPipe pipe{dir_.path() / "full-pipe"};
    EXPECT_EQ(::mkfifo(pipe.path.c_str(), 0600), 0);
    pipe.reader = ::open(pipe.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int filler = ::open(pipe.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(filler, 0);
    const char block[4096] = {};
    while (::write(filler, block, sizeof block) > 0) {
    }
    ::close(filler);
    return pipe;
  }

  // Waits until the audit log holds `count` entries of `op`.
  bool audited(const std::string& op, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (audit_ids(op).size() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

struct Output {
  const char* name;
  bool closed_pipe;  // else standard output is /dev/full
  const char* why;
};

void PrintTo(const Output& output, std::ostream* out) { *out << output.name; }

const Output kOutputs[] = {
    {"ClosedPipe", true, "Broken pipe (os error 32)"},
    {"FullDisk", false, "No space left on device (os error 28)"},
};

struct Command {
  const char* name;
  const char* op;
  std::vector<std::string> args;
};

void PrintTo(const Command& command, std::ostream* out) { *out << command.name; }

const Command kChanges[] = {
    {"Create", "task.create", {"task", "create", "--title", "Made"}},
    // Reads the task under the write lock before it changes it.
    {"TagAdd", "task.update", {"task", "update", "T-001", "--tag-add", "made"}},
    {"Checklist", "checklist.add", {"task", "checklist", "add", "T-001", "--text", "made"}},
};

// Runs `run` with its standard output sent to `output`.
test::ProgramResult run_into(test::ProgramRun run, const Output& output) {
  if (output.closed_pipe) {
    run.stdout_closed = true;
  } else {
    run.stdout_file = "/dev/full";
  }
  return run_unread(run);
}

class ClosedOutput : public UnreadOutput,
                     public ::testing::WithParamInterface<std::tuple<Command, Output>> {};

TEST_P(ClosedOutput, AMadeChangeSaysSoAndSucceeds) {
  const auto& [command, output] = GetParam();
  ASSERT_EQ(cli({"--project", root().string(), "task", "create", "--title", "First"}).status, 0);
  const auto before = audit_ids(command.op);

  const auto result = run_into(project_run(command.args), output);

  const auto after = audit_ids(command.op);
  ASSERT_EQ(after.size(), before.size() + 1) << "the change was not made: " << result.err;
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, unwritten_line(after.back(), output.why));
}

INSTANTIATE_TEST_SUITE_P(Outputs, ClosedOutput,
                         ::testing::Combine(::testing::ValuesIn(kChanges), ::testing::ValuesIn(kOutputs)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

class ClosedOutputOfARead : public UnreadOutput, public ::testing::WithParamInterface<Output> {};

TEST_P(ClosedOutputOfARead, FailsWithTheIoStatus) {
  const auto result = run_into(project_run({"task", "list"}), GetParam());
  EXPECT_EQ(result.status, 4);
  EXPECT_EQ(result.err, std::string("error: io error: ") + GetParam().why + "\n");
}

INSTANTIATE_TEST_SUITE_P(Outputs, ClosedOutputOfARead, ::testing::ValuesIn(kOutputs),
                         [](const auto& info) { return std::string(info.param.name); });

// A project that was made is as made as a change: run again, `init` would be
// refused.
class ClosedOutputOfInit : public CliTest, public ::testing::WithParamInterface<Output> {};

TEST_P(ClosedOutputOfInit, AMadeProjectSaysSoAndSucceeds) {
  const auto made = dir_.path() / "made";
  const auto result = run_into(cli_run({"init", made.string(), "--name", "Made"}), GetParam());
  EXPECT_TRUE(std::filesystem::exists(made / "project.json"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "warning: the project was made (" + made.string() +
                            "), but its output could not be written: " + GetParam().why + "\n");
}

INSTANTIATE_TEST_SUITE_P(Outputs, ClosedOutputOfInit, ::testing::ValuesIn(kOutputs),
                         [](const auto& info) { return std::string(info.param.name); });

// Ctrl-C to a command whose reader stopped reading: it ends, saying the
// change was made, instead of waiting for the reader for ever.
TEST_F(UnreadOutput, ASignalEndsACommandWhoseOutputIsNotRead) {
  ASSERT_EQ(cli({"--project", root().string(), "task", "create", "--title", "First"}).status, 0);
  const std::string text(100'000, 'x');
  auto command = test::start_program(VOSTREL_CLI_PATH,
                                     project_run({"task", "checklist", "add", "T-001", "--text", text}));
  ASSERT_TRUE(writer_blocks(command.out)) << "the command never blocked writing";
  ::kill(command.pid, SIGINT);

  ASSERT_TRUE(ends_within(command.pid, kLimit)) << "the command went on after the signal";
  const auto ended = test::finish_program(command);
  const auto made = audit_ids("checklist.add");
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(ended.err, unwritten_line(made.back(), "interrupted by a signal"));
}

// Ctrl-C to an init whose reader stopped reading once the project is made:
// run again, it would be refused, so it ends saying the project was made.
TEST_F(UnreadOutput, ASignalEndsAnInitWhoseOutputIsNotReadSayingTheProjectWasMade) {
  const auto made = dir_.path() / "made";
  const auto pipe = full_pipe();
  auto run = cli_run({"init", made.string(), "--name", "Made"});
  run.stdout_file = pipe.path;
  auto init = test::start_program(VOSTREL_CLI_PATH, run);
  init.stdout_file.reset();  // nothing to read back from it
  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  while (!std::filesystem::exists(made / "project.json") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(std::filesystem::exists(made / "project.json")) << "the project was never made";
  ::kill(init.pid, SIGTERM);

  const bool ended = ends_within(init.pid, kLimit);
  ::close(pipe.reader);
  ASSERT_TRUE(ended) << "init went on after the signal";
  const auto result = test::finish_program(init);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "warning: the project was made (" + made.string() +
                            "), but its output could not be written: interrupted by a signal\n");
}

// A change refused with an error line too long for a pipe nobody reads: a
// signal ends the command by that signal, after the line when it is read,
// and the project is as it was.
struct Refusal {
  const char* name;
  std::vector<std::string> args;  // "{long}" stands for a value of 100,000 characters
  std::string error;              // the error line; "{long}" and "{root}" as above and root()
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

std::string with_long(std::string text, const std::string& root) {
  const std::string long_value(100'000, 'x');
  for (const auto& [mark, value] :
       {std::pair<std::string, std::string>{"{long}", long_value}, {"{root}", root}}) {
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size())) {
      text.replace(at, mark.size(), value);
    }
  }
  return text;
}

const Refusal kRefusals[] = {
    {"UnknownStatus",
     {"task", "update", "T-001", "--status", "{long}"},
     "error: internal error: unknown status `{long}` — it is not in this project's workflow\n"},
    {"UnknownPriority",
     {"task", "create", "--title", "x", "--priority", "{long}"},
     "error: serialization error: unknown variant `{long}`, expected one of `low`, `medium`, `high`, "
     "`critical`\n"},
    {"DocumentNameTooLong",
     {"doc", "update", "{long}.md", "--body", "x"},
     "error: filesystem error at {root}/docs/{long}.md: File name too long (os error 36)\n"},
};

class RefusedChange : public UnreadOutput, public ::testing::WithParamInterface<std::tuple<Refusal, bool>> {};

TEST_P(RefusedChange, ASignalEndsItByTheSignalWhetherOrNotItsErrorLineIsRead) {
  const auto& [refusal, read_after_signal] = GetParam();
  ASSERT_EQ(cli({"--project", root().string(), "task", "create", "--title", "First"}).status, 0);
  const auto task_before = read_file(root() / "tasks" / "T-001.md");
  const auto audited_before = count_audit_entries();
  std::vector<std::string> args;
  for (const auto& arg : refusal.args) args.push_back(with_long(arg, root().string()));
  auto command = test::start_program(VOSTREL_CLI_PATH, project_run(args));
  ASSERT_TRUE(writer_blocks(command.err)) << "the command never blocked writing its error line";
  ::kill(command.pid, SIGTERM);

  if (!read_after_signal) {
    ASSERT_TRUE(ends_within(command.pid, kLimit)) << "the command went on after the signal";
  }
  const auto ended = test::finish_program(command);
  EXPECT_EQ(ended.status, 128 + SIGTERM);
  if (read_after_signal) {
    EXPECT_EQ(ended.err, with_long(refusal.error, root().string()));
  }
  EXPECT_EQ(read_file(root() / "tasks" / "T-001.md"), task_before);
  EXPECT_EQ(count_audit_entries(), audited_before);
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusedChange,
                         ::testing::Combine(::testing::ValuesIn(kRefusals), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "ErrorLineRead" : "ErrorLineNeverRead");
                         });

// A supervisor stopping a server whose client stopped reading its replies.
TEST_F(UnreadOutput, ASignalEndsAServerWhoseRepliesAreNotRead) {
  std::string calls;
  for (int id = 1; id <= 2000; ++id) {
    calls += R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
             R"(,"method":"tools/call","params":{"name":"task.create","arguments":{"title":"t)" +
             std::to_string(id) + R"("}}})" + "\n";
  }
  write_file(dir_.path() / "calls.jsonl", calls);
  auto run = project_run({"serve"});
  run.stdin_file = dir_.path() / "calls.jsonl";
  auto server = test::start_program(VOSTREL_CLI_PATH, run);
  ASSERT_TRUE(writer_blocks(server.out)) << "the server never blocked writing";
  ::kill(server.pid, SIGTERM);

  ASSERT_TRUE(ends_within(server.pid, kLimit)) << "the server went on after the signal";
  const auto served = test::finish_program(server);
  EXPECT_EQ(served.status, 128 + SIGTERM) << served.err;
  // Every change it began is whole: each task created has its audit entry
  // and is listed.
  const auto made = audit_ids("task.create");
  EXPECT_GT(made.size(), 0u);
  EXPECT_EQ(cli_json({"task", "list", "--limit", "1000"}).size(), made.size());
}

// The write lock is the change's, not its output's: while a command that
// read the task under the lock waits for its reader, another writer goes on.
TEST_F(UnreadOutput, AnotherWriterDoesNotWaitForAnUnreadOutput) {
  ASSERT_EQ(cli({"--project", root().string(), "task", "create", "--title", "First"}).status, 0);
  const auto pipe = full_pipe();
  auto run = project_run({"task", "update", "T-001", "--tag-add", "x"});
  run.stdout_file = pipe.path;
  auto blocked = test::start_program(VOSTREL_CLI_PATH, run);
  ASSERT_TRUE(audited("task.update", 1)) << "the update was never made";

  const auto created =
      test::run_program(VOSTREL_CLI_PATH, project_run({"task", "create", "--title", "Other"}));
  EXPECT_EQ(created.status, 0) << created.err;
  EXPECT_EQ(created.err, "");

  // The reader goes away: the blocked command learns it, and says the change
  // was made.
  ::close(pipe.reader);
  blocked.stdout_file.reset();  // nothing to read back from it
  ASSERT_TRUE(ends_within(blocked.pid, kLimit));
  const auto ended = test::finish_program(blocked);
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(ended.err, unwritten_line(audit_ids("task.update").back(), "Broken pipe (os error 32)"));
}

}  // namespace
}  // namespace vostrel::e2e
