#include "ops/planning/sprint_delete.h"

#include "json/schema.h"
#include "ops/context.h"
#include "ops/planning/planning_files.h"

namespace vostrel::ops::planning {

namespace {

using project::EntityKind;
using Input = SprintDeleteInput;

Result<EntityText> read_target(const context::OperationContext& ctx, const nlohmann::json& input) {
  auto in = json::decode_input<Input>(input);
  if (!in) return fail(in.error());
  return read_entity(ctx.project.root, EntityKind::Sprint, in->id);
}

}  // namespace

const json::BoundRecord<Input>& bound_record(std::type_identity<Input>) {
  static const auto r =
      json::BoundRecord<Input>("SprintDeleteInput").field("id", &Input::id, json::Kind::string());
  return r;
}

nlohmann::json SprintDeleteOp::input_schema() const {
  return json::schema_document(json::record_of<Input>());
}

Result<nlohmann::json> SprintDeleteOp::execute(const context::OperationContext& ctx,
                                             nlohmann::json input, AuditWriter& audit) const {
  auto target = read_target(ctx, input);
  if (!target) return fail(target.error());
  // A file that does not parse names no sprint, and so no task.
  std::optional<std::string> sprint_name;
  if (auto file = parser::parse_sprint_str(target->text, target->path)) {
    sprint_name = std::move(file->metadata.name);
  }
  if (auto removed = remove_entity(ctx, EntityKind::Sprint, *target); !removed) {
    return fail(removed.error());
  }
  auto count = count_tasks_naming(ctx.indexer, index::planning_queries::TaskKey::Sprint, sprint_name);
  if (!count) return fail(count.error());
  if (auto recorded = record_delete(ctx, name(), input, audit, *target); !recorded) {
    return fail(recorded.error());
  }
  return json::encode(DeletedEntityOutput{*count, target->id.str(), path_text(target->path)});
}

Result<preview::OperationPreview> SprintDeleteOp::preview(const context::OperationContext& ctx,
                                                        nlohmann::json input) const {
  auto target = read_target(ctx, input);
  if (!target) return fail(target.error());
  return preview_delete(*target);
}

Status SprintDeleteOp::undo(const context::OperationContext& ctx, std::string_view undo_data) const {
  return undo_delete(ctx, EntityKind::Sprint, undo_data);
}

}  // namespace vostrel::ops::planning
