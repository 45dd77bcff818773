// "epic.create": numbers, writes and indexes a new epic file.
#pragma once

#include <optional>
#include <string>

#include "json/bound_record.h"
#include "ops/operation.h"
#include "parser/epic.h"
#include "parser/id.h"

namespace vostrel::ops::planning {

// The input: any texts, none checked beyond their JSON type.
struct EpicCreateInput {
  std::string name;
  std::optional<std::string> code;
  std::optional<std::string> description;
  std::optional<std::string> status;
  std::optional<std::string> color;
  std::string body;
};
const json::BoundRecord<EpicCreateInput>& bound_record(std::type_identity<EpicCreateInput>);

struct EpicCreateOutput {
  std::string id;
  std::string path;
};
const json::BoundRecord<EpicCreateOutput>& bound_record(std::type_identity<EpicCreateOutput>);

// The new epic file: the input's texts as given, both creation times one
// current instant, no unknown keys, the input's body. Never fails.
parser::epic::EpicFile build_epic_from_input(const EpicCreateInput& input,
                                             const parser::id::EntityId& id);

class EpicCreateOp final : public Operation {
 public:
  std::string_view name() const override { return "epic.create"; }
  runner::SideEffectClass side_effect_class() const override {
    return runner::SideEffectClass::Mutating;
  }
  nlohmann::json input_schema() const override;
  nlohmann::json output_schema() const override;
  // Output {id, path}. Takes the next "EPIC-nnn" whose file does not exist.
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
  // One "create" change at the id execute would take now; saves nothing.
  Result<preview::OperationPreview> preview(const context::OperationContext& ctx,
                                            nlohmann::json input) const override;
  // Removes the created file; the counter and the index stay.
  Status undo(const context::OperationContext& ctx, std::string_view undo_data) const override;
};

}  // namespace vostrel::ops::planning
