// The flow of "epic.create", "sprint.create" and "milestone.create": decode
// and check the input, number the new file, write and index it, record it.
// What differs between the kinds comes from `Traits` (epic_create.h,
// sprint_create.h, milestone_create.h), which gives:
//   name                         the operation's name, static text
//   kind                         the project::EntityKind of the files
//   File, Input, Output          the file type and the input and output records
//   Checked                      what check_input hands on to build
//   check_input(input)           the checks execute and preview both make
//                                right after decoding, before anything is read
//   check_before_write(input)    the checks only execute makes, next
//   build(input, checked, id)    the new file under its new identifier
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "ops/operation.h"

namespace vostrel::ops::planning {

template <class Traits>
class CreateOperation final : public Operation {
 public:
  std::string_view name() const override { return Traits::name; }
  runner::SideEffectClass side_effect_class() const override { return runner::SideEffectClass::Mutating; }
  nlohmann::json input_schema() const override;
  nlohmann::json output_schema() const override;
  // Output {id, path}. After the checks, takes the next identifier of the
  // kind whose file does not exist and writes, indexes and records the built
  // file (create_file).
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
  // One "create" change at the id execute would take now; check_before_write
  // is not made and nothing is saved.
  Result<preview::OperationPreview> preview(const context::OperationContext& ctx,
                                            nlohmann::json input) const override;
  // Removes the created file; the counter and the index stay.
  Status undo(const context::OperationContext& ctx, std::string_view undo_data) const override;
};

}  // namespace vostrel::ops::planning
