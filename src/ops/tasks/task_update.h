// "task.update": merges a partial change into one task file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/bound_record.h"
#include "ops/operation.h"
#include "parser/id.h"
#include "parser/task.h"

namespace vostrel::ops::tasks {

// The input of "task.update". Absent fields leave the task's value; a clear
// flag acts only when true and runs before its field's new value.
struct TaskUpdateInput {
  std::string id;
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<bool> clear_description;
  std::optional<std::string> status;
  std::optional<parser::task::TaskPriority> priority;
  std::optional<std::uint32_t> story_points;
  std::optional<bool> clear_story_points;
  std::optional<parser::id::EntityId> parent_id;
  std::optional<bool> clear_parent_id;
  std::optional<timestamp::Date> due;
  std::optional<bool> clear_due;
  std::optional<timestamp::Date> start_date;
  std::optional<bool> clear_start_date;
  std::optional<timestamp::Date> estimated_completion;
  std::optional<bool> clear_estimated_completion;
  std::optional<std::string> order;
  std::optional<std::vector<std::string>> tags;
  std::optional<std::vector<std::string>> assignees;
  bool assign_me = false;
  std::optional<std::vector<std::string>> depends_on;
  std::optional<std::string> sprint;
  std::optional<bool> clear_sprint;
  std::optional<std::string> epic;
  std::optional<bool> clear_epic;
  std::optional<std::string> body;
  std::optional<nlohmann::json> extra;  // an object
};

// Its record description (27 fields); a `parent_id` that is not a valid
// identifier fails decoding.
const json::BoundRecord<TaskUpdateInput>& bound_record(std::type_identity<TaskUpdateInput>);

// Applies `input` to `file` in field order: a status entering "done" sets
// `completed_at` to now, one leaving "done" removes it; `assign_me` runs
// after `assignees` (reading the settings); `extra` keys with null are
// removed, others set; `updated_at` is always set to now. Never fails.
void apply_update(parser::task::TaskFile& file, const TaskUpdateInput& input);

class TaskUpdateOp final : public Operation {
 public:
  std::string_view name() const override { return "task.update"; }
  runner::SideEffectClass side_effect_class() const override { return runner::SideEffectClass::Mutating; }
  nlohmann::json input_schema() const override;
  nlohmann::json output_schema() const override { return any_value_schema(); }
  // Reads the task's file, found by locate_task (invalid UTF-8 is the read's
  // FS error), merges, and writes the result back to that same file whatever
  // id its front matter holds. Output {id, path}; undo record UndoUpdate with
  // the prior text.
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
  // One "update" change (before: the file as read; after:
  // the merged text); writes nothing.
  Result<preview::OperationPreview> preview(const context::OperationContext& ctx,
                                            nlohmann::json input) const override;
  // Writes the prior text back to the recorded path (confined to the tasks
  // folder); the index is left as it is.
  Status undo(const context::OperationContext& ctx, std::string_view undo_data) const override;
};

}  // namespace vostrel::ops::tasks
