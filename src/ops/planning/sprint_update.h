// "sprint.update": merges given fields into a sprint file and rewrites it.
#pragma once

#include <optional>
#include <string>

#include "json/bound_record.h"
#include "ops/operation.h"
#include "parser/sprint.h"
#include "timestamp/timestamp.h"

namespace vostrel::ops::planning {

// Every field but `id` may be left out (or null): that part stays as it is.
struct SprintUpdateInput {
  std::string id;
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<bool> clear_description;
  std::optional<timestamp::Date> start_date;
  std::optional<timestamp::Date> end_date;
  std::optional<std::string> status;
  std::optional<bool> clear_status;
  std::optional<std::string> body;
};
const json::BoundRecord<SprintUpdateInput>& bound_record(std::type_identity<SprintUpdateInput>);

// Merges `input` into `file`: given name and dates replace theirs; each clear
// flag that is true removes its field, then a given value sets it (the value
// wins); a given body replaces the whole body; `updated_at` becomes the
// current time, always. `id`, `created_at` and unknown keys stay. The dates
// are not compared here.
void apply_sprint_update(parser::sprint::SprintFile& file, const SprintUpdateInput& input);

class SprintUpdateOp final : public Operation {
 public:
  std::string_view name() const override { return "sprint.update"; }
  runner::SideEffectClass side_effect_class() const override {
    return runner::SideEffectClass::Mutating;
  }
  nlohmann::json input_schema() const override;
  nlohmann::json output_schema() const override { return any_value_schema(); }
  // Output {id, path}. Reads sprints/<id>.md as strict UTF-8, refuses merged
  // dates that run backwards, and writes the merge back to that same file,
  // whatever id its front matter holds.
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
  // One "update" change from the text read to the merged text (the dates are
  // not compared).
  Result<preview::OperationPreview> preview(const context::OperationContext& ctx,
                                            nlohmann::json input) const override;
  // Writes the prior text back; the index keeps the updated state.
  Status undo(const context::OperationContext& ctx, std::string_view undo_data) const override;
};

}  // namespace vostrel::ops::planning
