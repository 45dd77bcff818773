// "milestone.update": merges given fields into a milestone file and rewrites it.
#pragma once

#include <optional>
#include <string>

#include "json/bound_record.h"
#include "ops/operation.h"
#include "parser/id.h"
#include "parser/milestone.h"
#include "timestamp/timestamp.h"

namespace vostrel::ops::planning {

// Every field but `id` may be left out (or null): that part stays as it is.
// `parent_id` is read as any text and checked right after decoding.
struct MilestoneUpdateInput {
  std::string id;
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<bool> clear_description;
  std::optional<timestamp::Date> date;
  std::optional<std::string> parent_id;
  std::optional<bool> clear_parent_id;
  std::optional<std::string> project;
  std::optional<bool> clear_project;
  std::optional<std::string> status;
  std::optional<bool> clear_status;
  std::optional<std::string> body;
};
const json::BoundRecord<MilestoneUpdateInput>& bound_record(std::type_identity<MilestoneUpdateInput>);

// Merges `input` into `file`, with `parent` the input's checked `parent_id`:
// given name and date replace theirs; each clear flag that is true removes
// its field, then a given value sets it (the value wins); a given body
// replaces the whole body; `updated_at` becomes the current time, always.
// `id`, `created_at` and unknown keys stay.
void apply_milestone_update(parser::milestone::MilestoneFile& file,
                            const MilestoneUpdateInput& input,
                            const std::optional<parser::id::EntityId>& parent);

class MilestoneUpdateOp final : public Operation {
 public:
  std::string_view name() const override { return "milestone.update"; }
  runner::SideEffectClass side_effect_class() const override {
    return runner::SideEffectClass::Mutating;
  }
  nlohmann::json input_schema() const override;
  nlohmann::json output_schema() const override { return any_value_schema(); }
  // Output {id, path}. Reads milestones/<id>.md as strict UTF-8 and writes
  // the merge back to that same file, whatever id its front matter holds.
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
  // One "update" change from the text read to the merged text.
  Result<preview::OperationPreview> preview(const context::OperationContext& ctx,
                                            nlohmann::json input) const override;
  // Writes the prior text back; the index keeps the updated state.
  Status undo(const context::OperationContext& ctx, std::string_view undo_data) const override;
};

}  // namespace vostrel::ops::planning
