#include "ops/planning/milestone_delete.h"

#include "json/schema.h"
#include "ops/context.h"
#include "ops/planning/planning_files.h"

namespace vostrel::ops::planning {

namespace {

using project::EntityKind;
using Input = MilestoneDeleteInput;

Result<EntityText> read_target(const context::OperationContext& ctx, const nlohmann::json& input) {
  auto in = json::decode_input<Input>(input);
  if (!in) return fail(in.error());
  return read_entity(ctx.project.root, EntityKind::Milestone, in->id);
}

}  // namespace

const json::BoundRecord<Input>& bound_record(std::type_identity<Input>) {
  static const auto r = json::BoundRecord<Input>("MilestoneDeleteInput")
                            .field("id", &Input::id, json::Kind::string());
  return r;
}

nlohmann::json MilestoneDeleteOp::input_schema() const {
  return json::schema_document(json::record_of<Input>());
}

Result<nlohmann::json> MilestoneDeleteOp::execute(const context::OperationContext& ctx,
                                                  nlohmann::json input, AuditWriter& audit) const {
  auto target = read_target(ctx, input);
  if (!target) return fail(target.error());
  if (auto removed = remove_entity(ctx, EntityKind::Milestone, *target); !removed) {
    return fail(removed.error());
  }
  if (auto recorded = record_delete(ctx, name(), input, audit, *target); !recorded) {
    return fail(recorded.error());
  }
  return json::encode(EntityPathOutput{target->id.str(), path_text(target->path)});
}

Result<preview::OperationPreview> MilestoneDeleteOp::preview(const context::OperationContext& ctx,
                                                             nlohmann::json input) const {
  auto target = read_target(ctx, input);
  if (!target) return fail(target.error());
  return preview_delete(*target);
}

Status MilestoneDeleteOp::undo(const context::OperationContext& ctx,
                               std::string_view undo_data) const {
  return undo_delete(ctx, EntityKind::Milestone, undo_data);
}

}  // namespace vostrel::ops::planning
