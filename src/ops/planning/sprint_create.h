// "sprint.create": numbers, writes and indexes a new sprint file.
#pragma once

#include <optional>
#include <string>

#include "json/bound_record.h"
#include "ops/operation.h"
#include "parser/id.h"
#include "parser/sprint.h"
#include "timestamp/timestamp.h"

namespace vostrel::ops::planning {

struct SprintCreateInput {
  std::string name;
  std::optional<std::string> description;
  timestamp::Date start_date;
  timestamp::Date end_date;
  std::optional<std::string> status;
  std::string body;
};
const json::BoundRecord<SprintCreateInput>& bound_record(std::type_identity<SprintCreateInput>);

struct SprintCreateOutput {
  std::string id;
  std::string path;
};
const json::BoundRecord<SprintCreateOutput>& bound_record(std::type_identity<SprintCreateOutput>);

// INTERNAL "sprint end_date must be on or after start_date" when `end` lies
// before `start`; equal days pass.
Status check_sprint_dates(timestamp::Date start, timestamp::Date end);

// The new sprint file: the input's fields as given, both creation times one
// current instant, no unknown keys, the input's body. Never fails.
parser::sprint::SprintFile build_sprint_from_input(const SprintCreateInput& input,
                                                   const parser::id::EntityId& id);

class SprintCreateOp final : public Operation {
 public:
  std::string_view name() const override { return "sprint.create"; }
  runner::SideEffectClass side_effect_class() const override {
    return runner::SideEffectClass::Mutating;
  }
  nlohmann::json input_schema() const override;
  nlohmann::json output_schema() const override;
  // Output {id, path}. Checks the dates before anything is read; takes the
  // next "SP-nnn" whose file does not exist.
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
  // One "create" change at the id execute would take now; the dates are not
  // compared and nothing is saved.
  Result<preview::OperationPreview> preview(const context::OperationContext& ctx,
                                            nlohmann::json input) const override;
  // Removes the created file; the counter and the index stay.
  Status undo(const context::OperationContext& ctx, std::string_view undo_data) const override;
};

}  // namespace vostrel::ops::planning
