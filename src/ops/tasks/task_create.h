// "task.create": numbers, writes and indexes a new task file; and the helpers
// other creating operations share with it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "json/bound_record.h"
#include "ops/operation.h"
#include "ops/undo_guard.h"
#include "parser/id.h"
#include "parser/task.h"

namespace vostrel::ops::tasks {

// The input of "task.create".
struct TaskCreateInput {
  std::string title;
  std::optional<std::string> description;
  std::optional<std::string> status;
  std::optional<parser::task::TaskPriority> priority;
  std::optional<std::uint32_t> story_points;
  std::optional<parser::id::EntityId> parent_id;
  std::optional<timestamp::Date> due;
  std::optional<timestamp::Date> start_date;
  std::optional<timestamp::Date> estimated_completion;
  std::vector<std::string> tags;
  std::vector<std::string> assignees;
  bool assign_me = false;
  std::vector<std::string> depends_on;
  std::optional<std::string> sprint;
  std::optional<std::string> epic;
  std::string body;
};

// Its record description (16 fields); a `parent_id` that is not a valid
// identifier fails decoding ("invalid id: {reason}").
const json::BoundRecord<TaskCreateInput>& bound_record(std::type_identity<TaskCreateInput>);

// What "task.create" returns: the new task's id and the path of its file.
struct TaskCreateOutput {
  std::string id;
  std::string path;
};
const json::BoundRecord<TaskCreateOutput>& bound_record(std::type_identity<TaskCreateOutput>);

// Nothing when `status` is absent (nothing read); otherwise loads the project
// record from `root` (its FS/PARSE error) and refuses a slug outside its
// workflow with INTERNAL "unknown status `{}` — it is not in this project's
// workflow".
Status validate_task_status(const std::filesystem::path& root, const std::optional<std::string>& status);

// Puts the configured identity's id first in `assignees` unless it is already
// there. Unreadable settings or no identity change nothing.
void prepend_identity(std::vector<std::string>& assignees);

// The new task file: the input's fields, status "todo" and priority medium by
// default, both creation times the current time, the input's body. Reads the
// settings only when `assign_me` is set. Never fails.
parser::task::TaskFile build_task_from_input(const TaskCreateInput& input, const parser::id::EntityId& id);

// The undo of a creation: reads UndoCreate, confines its path to the root and
// `folder`, and removes the file (never a folder: that is the FS error of the
// failed unlink); a file that is already gone is success.
Status undo_created_file(const std::filesystem::path& root, UndoFolder folder, std::string_view undo_data);

class TaskCreateOp final : public Operation {
 public:
  std::string_view name() const override { return "task.create"; }
  runner::SideEffectClass side_effect_class() const override { return runner::SideEffectClass::Mutating; }
  nlohmann::json input_schema() const override;
  nlohmann::json output_schema() const override;
  // Never replaces a file nor takes an id in use: the counter is raised
  // past them (allocate_task_id).
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
  // One "create" change at the id execute would take now; saves nothing.
  Result<preview::OperationPreview> preview(const context::OperationContext& ctx,
                                            nlohmann::json input) const override;
  Status undo(const context::OperationContext& ctx, std::string_view undo_data) const override;
};

}  // namespace vostrel::ops::tasks
