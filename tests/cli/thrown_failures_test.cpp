// A failure that escapes a command as an exception (memory exhausted, a
// library's throw) ends the run with the line and status of the library's
// INTERNAL error, the same as when a worker thread's exception comes back
// as that error.
#include <unistd.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "cli/run.h"
#include "cli/tree.h"
#include "index/ordered_pool.h"
#include "support/child_process.h"

namespace vostrel::cli {
namespace {

// What the command below does; each case sets it before running it.
std::function<error::CliResult()> failing_action;

const tree::Registration kFailingCommand({
    .path = {"fail-for-test"},
    .order = 1000,
    .about = "Fails as the test running it says",
    .setup =
        [](tree::Command& command) {
          command.on_run([](const tree::Invocation&) { return failing_action(); });
        },
});

// A pool whose worker throws `raise`'s exception: the run's error, as a
// command hands it on.
error::CliResult worker_throws(const std::function<void()>& raise) {
  auto run = index::ordered_pool::for_each_ordered<int>(
      4, 2, 4,
      [&](std::size_t) {
        raise();
        return 0;
      },
      [](std::size_t, int&) { return true; });
  if (!run) return error::fail(error::CliError::core(run.error()));
  return {};
}

TEST(ThrownFailure, EndsWithTheInternalErrorLineAndStatus1) {
  struct Case {
    const char* what;
    std::function<error::CliResult()> action;
    std::string line;
  };
  const Case cases[] = {
      {"memory exhausted on the command's thread", []() -> error::CliResult { throw std::bad_alloc(); },
       "error: internal error: out of memory\n"},
      {"memory exhausted on a worker", [] { return worker_throws([] { throw std::bad_alloc(); }); },
       "error: internal error: out of memory\n"},
      {"a library's exception", []() -> error::CliResult { throw std::runtime_error("boom"); },
       "error: internal error: boom\n"},
      {"anything else thrown", []() -> error::CliResult { throw 7; },
       "error: internal error: unexpected failure\n"},
  };
  for (const auto& c : cases) {
    failing_action = c.action;
    const auto end = test::run_in_child([](int report_fd) {
      ::dup2(report_fd, STDERR_FILENO);
      ::_exit(run({"vostrel-cli", "fail-for-test"}));
    });
    EXPECT_EQ(end, test::exited(1, c.line)) << c.what;
  }
}

}  // namespace
}  // namespace vostrel::cli
