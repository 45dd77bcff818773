// CliError texts and exit statuses.
#include "cli/error.h"

#include <gtest/gtest.h>

namespace vostrel::cli::error {
namespace {

// Exit statuses here: parse errors and invalid input give 2, not found and no project give 3,
// filesystem and io errors give 4, and everything else gives 1. An open failure takes the status
// of the error it carries.
TEST(CliErrorTest, TextsAndStatuses) {
  struct Case {
    CliError error;
    std::string text;
    int status;
  };
  // Texts give the kind, then the path or detail; errno-based errors end with the operating-system
  // text and its number in parentheses, and other() has no prefix. In the no_project case the
  // path's trailing 0xFF byte, invalid UTF-8, comes out as U+FFFD in its three UTF-8 bytes.
  std::vector<Case> cases{
      {CliError::core(VostrelError::fs_errno("/p/tasks/T-001.md", ENOENT)),
       "filesystem error at /p/tasks/T-001.md: No such file or directory (os error 2)", 4},
      {CliError::core(VostrelError::parse("/p/tasks/T-001.md", "bad front matter")),
       "parse error in /p/tasks/T-001.md: bad front matter", 2},
      {CliError::core(VostrelError::index("locked")), "index error: locked", 1},
      {CliError::core(VostrelError::search("bad query")), "search error: bad query", 1},
      {CliError::core(VostrelError::serde("eof")), "serialization error: eof", 1},
      {CliError::core(VostrelError::internal("unknown status `x`")), "internal error: unknown status `x`", 1},
      {CliError::io_errno(EPIPE), "io error: Broken pipe (os error 32)", 4},
      {CliError::invalid_input("kind must be task or doc"), "invalid input: kind must be task or doc", 2},
      {CliError::not_found("task T-009"), "not found: task T-009", 3},
      {CliError::open_failed(workspace::OpenError::no_project("/home/u/x\xff")),
       "no project found at /home/u/x\xEF\xBF\xBD (and no `.vostrel/project.json` in any parent)", 3},
      {CliError::open_failed(workspace::OpenError::io(std::error_code(EACCES, std::generic_category()))),
       "io error: Permission denied (os error 13)", 4},
      {CliError::open_failed(workspace::OpenError::core(VostrelError::index("locked"))),
       "index error: locked", 1},
      {CliError::serialization("invalid UTF-8"), "serialization error: invalid UTF-8", 1},
      {CliError::other("expected read result from task.read"), "expected read result from task.read", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.message(), c.text);
    // The expected text is streamed on a status mismatch, so the failing case can be told apart.
    EXPECT_EQ(c.error.exit_status(), c.status) << c.text;
  }
}

}  // namespace
}  // namespace vostrel::cli::error
