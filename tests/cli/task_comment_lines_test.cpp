// The text-mode lines of `task comment list`.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/commands/task_comment.h"

namespace vostrel::cli::commands::task {
namespace {

using nlohmann::json;

TEST(CommentLines, OneLinePerCommentWithFallbacksForMissingMembers) {
  struct Case {
    json comments;
    const char* text;
  };
  // Each comment gives one line, "[created_at] author: body"; a missing or non-string member falls
  // back to an empty timestamp, "?" or an empty body, even for an entry that is not an object.
  for (const Case& c : {
           Case{json::parse(R"([{"created_at":"2025-03-01T10:00:00Z","author":"ann","body":"hi","id":"x"},
                                {"created_at":"2025-03-01T10:00:00.500Z","author":"bob","body":"two\nlines"}])"),
                "[2025-03-01T10:00:00Z] ann: hi\n[2025-03-01T10:00:00.500Z] bob: two\nlines\n"},
           Case{json::parse(R"([{"author":7,"body":null}, {}, 3])"), "[] ?: \n[] ?: \n[] ?: \n"},
           Case{json::array(), ""},
           Case{json::object({{"author", "ann"}}), ""},
       }) {
    EXPECT_EQ(comment_lines(c.comments), c.text) << c.comments;
  }
}

}  // namespace
}  // namespace vostrel::cli::commands::task
