// The flow of "epic.update", "sprint.update" and "milestone.update": decode
// and check the input, read <kind folder>/<id>.md as strict UTF-8, merge the
// given fields into it and write it back to that same file, whatever id its
// front matter holds. What differs between the kinds comes from `Traits`
// (epic_update.h, sprint_update.h, milestone_update.h), which gives:
//   name                          the operation's name, static text
//   kind                          the project::EntityKind of the files
//   File, Input                   the file type and the input record, whose
//                                 `id` names the file
//   Checked                       what check_input hands on to apply
//   check_input(input)            the checks execute and preview both make
//                                 right after decoding, before anything is read
//   apply(file, input, checked)   the merge of the input into the file read
//   check_before_write(file)      the checks of the merged file that only
//                                 execute makes
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "ops/operation.h"

namespace vostrel::ops::planning {

template <class Traits>
class UpdateOperation final : public Operation {
 public:
  std::string_view name() const override { return Traits::name; }
  runner::SideEffectClass side_effect_class() const override { return runner::SideEffectClass::Mutating; }
  nlohmann::json input_schema() const override;
  nlohmann::json output_schema() const override { return any_value_schema(); }
  // Output {id, path}: the input's id and the path written (rewrite_file).
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
  // One "update" change from the text read to the merged text;
  // check_before_write is not made.
  Result<preview::OperationPreview> preview(const context::OperationContext& ctx,
                                            nlohmann::json input) const override;
  // Writes the prior text back; the index keeps the updated state.
  Status undo(const context::OperationContext& ctx, std::string_view undo_data) const override;
};

}  // namespace vostrel::ops::planning
