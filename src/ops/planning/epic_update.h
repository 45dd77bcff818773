// "epic.update": merges given fields into an epic file and rewrites it.
#pragma once

#include <optional>
#include <string>

#include "json/bound_record.h"
#include "ops/operation.h"
#include "parser/epic.h"

namespace vostrel::ops::planning {

// Every field but `id` may be left out (or null): that part stays as it is.
struct EpicUpdateInput {
  std::string id;
  std::optional<std::string> name;
  std::optional<std::string> code;
  std::optional<bool> clear_code;
  std::optional<std::string> description;
  std::optional<bool> clear_description;
  std::optional<std::string> status;
  std::optional<bool> clear_status;
  std::optional<std::string> color;
  std::optional<bool> clear_color;
  std::optional<std::string> body;
};
const json::BoundRecord<EpicUpdateInput>& bound_record(std::type_identity<EpicUpdateInput>);

// Merges `input` into `file`: each clear flag that is true removes its field,
// then each given value replaces its field (so a value wins over its own
// clear flag); a given body replaces the whole body; `updated_at` becomes the
// current time, always. `id`, `created_at` and unknown keys stay.
void apply_epic_update(parser::epic::EpicFile& file, const EpicUpdateInput& input);

class EpicUpdateOp final : public Operation {
 public:
  std::string_view name() const override { return "epic.update"; }
  runner::SideEffectClass side_effect_class() const override {
    return runner::SideEffectClass::Mutating;
  }
  nlohmann::json input_schema() const override;
  nlohmann::json output_schema() const override { return any_value_schema(); }
  // Output {id, path}. Reads epics/<id>.md as strict UTF-8 and writes the
  // merge back to that same file, whatever id its front matter holds.
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
  // One "update" change from the text read to the merged text.
  Result<preview::OperationPreview> preview(const context::OperationContext& ctx,
                                            nlohmann::json input) const override;
  // Writes the prior text back; the index keeps the updated state.
  Status undo(const context::OperationContext& ctx, std::string_view undo_data) const override;
};

}  // namespace vostrel::ops::planning
