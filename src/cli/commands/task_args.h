// The option records of the task, search and status commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vostrel::cli::args {

// Options of `task create`; each optional stays empty and each vector stays empty unless its
// option is given.
struct TaskCreateArgs {
  std::string title;
  std::optional<std::string> description;
  std::optional<std::string> status;
  std::optional<std::string> priority;
  std::optional<std::uint32_t> story_points;
  std::optional<std::string> parent_id;
  std::optional<std::string> due;
  std::optional<std::string> start;
  std::optional<std::string> estimate;
  std::vector<std::string> tags;
  std::vector<std::string> assignees;
  bool assign_me = false;
  std::vector<std::string> depends_on;
  std::optional<std::string> body;
  bool preview = false;
  std::optional<std::string> idempotency_key;
};

// Options of `task update`: a value and its clear_ flag are separate fields, and
// tag_add/tag_remove are not sent as given but merged with the task's current tags.
struct TaskUpdateArgs {
  std::string id;
  std::optional<std::string> title;
  std::optional<std::string> description;
  bool clear_description = false;
  std::optional<std::string> status;
  std::optional<std::string> priority;
  std::optional<std::uint32_t> story_points;
  bool clear_story_points = false;
  std::optional<std::string> parent_id;
  bool clear_parent_id = false;
  std::optional<std::string> due;
  bool clear_due = false;
  std::optional<std::string> start;
  bool clear_start = false;
  std::optional<std::string> estimate;
  bool clear_estimate = false;
  // Both empty means the update never reads the task's tags and sends no tags member.
  std::vector<std::string> tag_add;
  std::vector<std::string> tag_remove;
  // Absent when the option is not given (the list is left as it is).
  std::optional<std::vector<std::string>> assignees;
  bool assign_me = false;
  // Set only when --depends-on produced at least one piece; left absent, the list is unchanged.
  std::optional<std::vector<std::string>> depends_on;
  std::optional<std::string> body;
  bool preview = false;
  std::optional<std::string> idempotency_key;
};

struct TaskDeleteArgs {
  std::string id;
  bool preview = false;
  std::optional<std::string> idempotency_key;
};

// limit starts at 200, the same as the --limit default text; `task list` overwrites it before each
// run.
struct TaskListArgs {
  std::optional<std::string> query{};
  std::optional<std::string> status{};
  std::optional<std::string> priority{};
  std::vector<std::string> tag{};
  std::uint64_t limit = 200;
};

struct SearchArgs {
  std::string query;
  std::uint64_t limit = 200;
  bool include_docs = true;
};

}  // namespace vostrel::cli::args
