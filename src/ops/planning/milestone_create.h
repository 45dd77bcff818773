// "milestone.create": numbers, writes and indexes a new milestone file.
#pragma once

#include <optional>
#include <string>

#include "json/bound_record.h"
#include "ops/operation.h"
#include "parser/id.h"
#include "parser/milestone.h"
#include "timestamp/timestamp.h"

namespace vostrel::ops::planning {

// `parent_id` is read as any text and checked with the identifier rules
// right after decoding (parent_id_of).
struct MilestoneCreateInput {
  std::string name;
  std::optional<std::string> description;
  timestamp::Date date;
  std::optional<std::string> parent_id;
  std::optional<std::string> project;
  std::optional<std::string> status;
  std::string body;
};
const json::BoundRecord<MilestoneCreateInput>& bound_record(std::type_identity<MilestoneCreateInput>);

struct MilestoneCreateOutput {
  std::string id;
  std::string path;
};
const json::BoundRecord<MilestoneCreateOutput>& bound_record(
    std::type_identity<MilestoneCreateOutput>);

// A given `parent_id` as an identifier; INTERNAL "invalid id: {reason}" when
// it breaks the identifier rules (a file holding it could not be read back).
Result<std::optional<parser::id::EntityId>> parent_id_of(const std::optional<std::string>& text);

// The new milestone file: the input's fields as given with the checked
// `parent`, both creation times one current instant, no unknown keys, the
// input's body. Never fails.
parser::milestone::MilestoneFile build_milestone_from_input(
    const MilestoneCreateInput& input, const parser::id::EntityId& id,
    const std::optional<parser::id::EntityId>& parent);

class MilestoneCreateOp final : public Operation {
 public:
  std::string_view name() const override { return "milestone.create"; }
  runner::SideEffectClass side_effect_class() const override {
    return runner::SideEffectClass::Mutating;
  }
  nlohmann::json input_schema() const override;
  nlohmann::json output_schema() const override;
  // Output {id, path}. Checks `parent_id` before the counter moves; takes the
  // next "MS-nnn" whose file does not exist.
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
  // One "create" change at the id execute would take now; saves nothing.
  Result<preview::OperationPreview> preview(const context::OperationContext& ctx,
                                            nlohmann::json input) const override;
  // Removes the created file; the counter and the index stay.
  Status undo(const context::OperationContext& ctx, std::string_view undo_data) const override;
};

}  // namespace vostrel::ops::planning
