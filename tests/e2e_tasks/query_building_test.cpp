// How `task list` builds its query and `task update` merges tag edits.
#include <gtest/gtest.h>

#include "cli/commands/task.h"

namespace vostrel::cli::commands::task {
namespace {

TEST(ListQuery, FiltersBecomeTermsInFixedOrder) {
  struct Case {
    args::TaskListArgs args;
    const char* query;
  };
  for (const Case& c : {
           Case{{}, ""},
           Case{{.query = "   "}, ""},
           Case{{.query = " x ", .status = "todo"}, " x  status:todo"},
           Case{{.status = "todo", .priority = "high", .tag = {"a", "b"}}, "status:todo priority:high #a #b"},
           Case{{.status = "in progress"}, "status:in progress"},
           Case{{.query = "login", .tag = {"ui"}}, "login #ui"},
       }) {
    EXPECT_EQ(list_query(c.args), c.query);
  }
}

// merge_tags drops every copy of each removed tag, matching by case. It then appends additions
// that are not already present, in the order given, once each. For example, "a,b" minus "a" gives
// "b", and re-adding "a" then gives "b,a". Existing duplicates stay when nothing removes them.
TEST(MergeTags, RemovalsFirstThenNewAdditionsInOrder) {
  using List = std::vector<std::string>;
  struct Case {
    List current, add, remove, expected;
  };
  for (const Case& c : {
           Case{{"ui", "backend", "ui"}, {"backend", "api", "api"}, {"ui"}, {"backend", "api"}},
           Case{{"a", "b"}, {"a"}, {"a"}, {"b", "a"}},
           Case{{"backend"}, {}, {"Backend"}, {"backend"}},
           Case{{}, {}, {"x"}, {}},
           Case{{"x", "y", "x"}, {"z"}, {}, {"x", "y", "x", "z"}},
       }) {
    EXPECT_EQ(merge_tags(c.current, c.add, c.remove), c.expected);
  }
}

}  // namespace
}  // namespace vostrel::cli::commands::task
