// The lines that name the files the index holds no rows for.
#include "cli/commands/unindexed_warnings.h"

#include <gtest/gtest.h>

namespace vostrel::cli::commands::common {
namespace {

using index::unindexed_files::File;
using index::unindexed_files::Found;

TEST(UnindexedWarnings, NameEachFileUnderTheRootThenHowManyMore) {
  const Found found{
      .first =
          {
              File{"/p/docs/a b.md", "missing frontmatter", std::nullopt, std::nullopt},
              File{"/p/tasks/T-030.md", "task id T-005 is also held by /p/tasks/T-005.md, which is listed",
                   "T-005", "/p/tasks/T-005.md"},
              // The listed file has given the id up since: the recorded error.
              File{"/p/tasks/sub/x.md", "task id T-007 is also held by /p/tasks/T-007.md, which is listed",
                   "T-007", std::nullopt},
              File{"/elsewhere/tasks/T-1.md", "unknown priority: \x1b[31mHigh", std::nullopt, std::nullopt},
          },
      .count = 6,
  };
  EXPECT_EQ(unindexed_warning_lines(found, "/p"),
            "warning: docs/a b.md is not indexed: missing frontmatter\n"
            "warning: tasks/T-030.md holds id T-005, which tasks/T-005.md also holds; only one is listed\n"
            "warning: tasks/sub/x.md is not indexed: task id T-007 is also held by /p/tasks/T-007.md, which "
            "is listed\n"
            "warning: /elsewhere/tasks/T-1.md is not indexed: unknown priority: \xEF\xBF\xBD[31mHigh\n"
            "\u2026 and 2 more\n");
  EXPECT_EQ(unindexed_warning_lines(Found{}, "/p"), "");
}

}  // namespace
}  // namespace vostrel::cli::commands::common
