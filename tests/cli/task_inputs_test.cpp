// The exact input `task create` and `task update` send: the audit entry's
// parameter hash is taken over these bytes, so they are pinned here.
#include <gtest/gtest.h>

#include "cli/commands/task.h"

namespace vostrel::cli::commands {
namespace {

TEST(TaskCreateInput, SendsTheTitleAndOnlyTheOptionsGiven) {
  args::TaskCreateArgs none;
  // Default arguments still send the title, empty; dump() writes keys in sorted order, so this
  // string is the exact byte sequence the hash sees.
  EXPECT_EQ(task::create_input(none).dump(), R"({"title":""})");

  args::TaskCreateArgs all{.title = "T",
                           .description = "d",
                           .status = "in-progress",
                           .priority = "high",
                           .story_points = 4294967295u,
                           .parent_id = "T-100",
                           .due = "2025-03-01",
                           .start = "2025-02-01",
                           .estimate = "2025-02-20",
                           .tags = {"b", "a"},
                           .assignees = {"ada", "bob"},
                           .assign_me = true,
                           .depends_on = {"T-1", "T-2"},
                           .body = "B",
                           .preview = true,
                           .idempotency_key = "k"};
  // `start` and `estimate` are sent as "start_date" and "estimated_completion"; tags keep their
  // given order; the largest 32-bit story point count goes through as a number; `preview` and
  // `idempotency_key` are never part of the input.
  EXPECT_EQ(task::create_input(all).dump(),
            R"({"assign_me":true,"assignees":["ada","bob"],"body":"B","depends_on":["T-1","T-2"],)"
            R"("description":"d","due":"2025-03-01","estimated_completion":"2025-02-20","parent_id":"T-100",)"
            R"("priority":"high","start_date":"2025-02-01","status":"in-progress","story_points":4294967295,)"
            R"("tags":["b","a"],"title":"T"})");
}

TEST(TaskCreateInput, PassesTheUsersTextForTheOperationToCheck) {
  // An empty body is still a body given; text the operation refuses is sent
  // as typed, so the operation's own message reports it.
  args::TaskCreateArgs a;
  a.title = "T";
  a.priority = "urgent!";
  a.due = "2025-13-01";
  a.body = "";
  // The invalid priority and date are sent as typed, with no checks here, and the empty body is
  // still sent as "".
  EXPECT_EQ(task::create_input(a).dump(),
            R"({"body":"","due":"2025-13-01","priority":"urgent!","title":"T"})");
}

TEST(TaskUpdateInput, SendsTheIdAndOnlyTheOptionsGiven) {
  args::TaskUpdateArgs none;
  none.id = "T-001";
  // The second argument is the final tag list; nullopt leaves "tags" out, so tags stay unchanged.
  EXPECT_EQ(task::update_input(none, std::nullopt).dump(), R"({"id":"T-001"})");
  // Removing the last tag sends the empty list.
  EXPECT_EQ(task::update_input(none, std::vector<std::string>{}).dump(), R"({"id":"T-001","tags":[]})");

  args::TaskUpdateArgs all{.id = "T-001",
                           .title = "t",
                           .description = "d",
                           .clear_description = true,
                           .status = "done",
                           .priority = "low",
                           .story_points = 3u,
                           .clear_story_points = true,
                           .parent_id = "T-2",
                           .clear_parent_id = true,
                           .due = "2025-03-01",
                           .clear_due = true,
                           .start = "2025-02-01",
                           .clear_start = true,
                           .estimate = "2025-02-20",
                           .clear_estimate = true,
                           .tag_add = {"y"},
                           .tag_remove = {"z"},
                           .assignees = std::vector<std::string>{"ada"},
                           .assign_me = true,
                           .depends_on = std::vector<std::string>{"T-3"},
                           .body = "b",
                           .preview = true,
                           .idempotency_key = "k"};
  // The tag_add and tag_remove lists are not sent; only the tag list passed in is. Each clear flag
  // is sent next to its value, with the start and estimate flags renamed to match their fields.
  EXPECT_EQ(task::update_input(all, std::vector<std::string>{"x", "y"}).dump(),
            R"({"assign_me":true,"assignees":["ada"],"body":"b","clear_description":true,"clear_due":true,)"
            R"("clear_estimated_completion":true,"clear_parent_id":true,"clear_start_date":true,)"
            R"("clear_story_points":true,"depends_on":["T-3"],"description":"d","due":"2025-03-01",)"
            R"("estimated_completion":"2025-02-20","id":"T-001","parent_id":"T-2","priority":"low",)"
            R"("start_date":"2025-02-01","status":"done","story_points":3,"tags":["x","y"],"title":"t"})");
}

}  // namespace
}  // namespace vostrel::cli::commands
