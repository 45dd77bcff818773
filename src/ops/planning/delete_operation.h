// The flow of "epic.delete", "sprint.delete" and "milestone.delete": decode
// the input, read <kind folder>/<id>.md as strict UTF-8, remove the file and
// its index rows, and record the text removed. What differs between the
// kinds comes from `Traits` (epic_delete.h, sprint_delete.h,
// milestone_delete.h), which gives:
//   name                   the operation's name, static text
//   kind                   the project::EntityKind of the files
//   Input                  the input record, whose `id` names the file
//   output(ctx, removed)   the output, made once the file and its rows are
//                          gone and before the entry is recorded
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "index/planning_queries.h"
#include "ops/operation.h"
#include "ops/planning/planning_files.h"

namespace vostrel::ops::planning {

template <class Traits>
class DeleteOperation final : public Operation {
 public:
  std::string_view name() const override { return Traits::name; }
  runner::SideEffectClass side_effect_class() const override { return runner::SideEffectClass::Mutating; }
  nlohmann::json input_schema() const override;
  nlohmann::json output_schema() const override { return any_value_schema(); }
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
  // One "delete" change with the file's current text.
  Result<preview::OperationPreview> preview(const context::OperationContext& ctx,
                                            nlohmann::json input) const override;
  // Writes the prior text back and re-indexes it.
  Status undo(const context::OperationContext& ctx, std::string_view undo_data) const override;
};

// The output of a deletion that leaves the tasks naming the entity as they
// are: {affected_task_count, id, path}, the count of indexed tasks holding
// exactly `name` under `key` (0 without a name, and 0 when the count cannot
// be made). Errors: INTERNAL "index mutex poisoned: {}".
Result<nlohmann::json> output_with_task_count(const context::OperationContext& ctx, const EntityText& removed,
                                              index::planning_queries::TaskKey key,
                                              const std::optional<std::string>& name);

}  // namespace vostrel::ops::planning
