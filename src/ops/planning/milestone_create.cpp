#include "ops/planning/milestone_create.h"

#include "json/schema.h"
#include "ops/context.h"
#include "ops/planning/planning_files.h"

namespace vostrel::ops::planning {

namespace {

using json::Default;
using json::Kind;
using parser::id::EntityId;

using Input = MilestoneCreateInput;

struct Checked {
  Input input;
  std::optional<EntityId> parent;
};

Result<Checked> decode_checked(const nlohmann::json& input) {
  auto in = json::decode_input<Input>(input);
  if (!in) return fail(in.error());
  auto parent = parent_id_of(in->parent_id);
  if (!parent) return fail(parent.error());
  return Checked{std::move(*in), std::move(*parent)};
}

BuildFile<parser::milestone::MilestoneFile> builder(const Checked& checked) {
  return [&checked](const EntityId& id) {
    return build_milestone_from_input(checked.input, id, checked.parent);
  };
}

}  // namespace

const json::BoundRecord<Input>& bound_record(std::type_identity<Input>) {
  static const auto r =
      json::BoundRecord<Input>("MilestoneCreateInput")
          .field("name", &Input::name, Kind::string())
          .field("description", &Input::description, Kind::optional(Kind::string()), Default(nullptr))
          .field("date", &Input::date, Kind::date())
          .field("parent_id", &Input::parent_id,
                 Kind::optional(Kind::ref(parser::id::entity_id_type())), Default(nullptr))
          .field("project", &Input::project, Kind::optional(Kind::string()), Default(nullptr))
          .field("status", &Input::status, Kind::optional(Kind::string()), Default(nullptr))
          .field("body", &Input::body, Kind::string(), Default(""));
  return r;
}

const json::BoundRecord<MilestoneCreateOutput>& bound_record(
    std::type_identity<MilestoneCreateOutput>) {
  static const auto r = json::BoundRecord<MilestoneCreateOutput>("MilestoneCreateOutput")
                            .field("id", &MilestoneCreateOutput::id, Kind::string())
                            .field("path", &MilestoneCreateOutput::path, Kind::string());
  return r;
}

Result<std::optional<EntityId>> parent_id_of(const std::optional<std::string>& text) {
  if (!text) return std::optional<EntityId>();
  auto id = EntityId::parse(*text);
  if (!id) return fail(id.error());
  return std::optional<EntityId>(std::move(*id));
}

parser::milestone::MilestoneFile build_milestone_from_input(const Input& input, const EntityId& id,
                                                            const std::optional<EntityId>& parent) {
  const auto now = timestamp::now();
  parser::milestone::MilestoneMetadata m(id, input.name, input.date);
  m.description = input.description;
  m.parent_id = parent;
  m.project = input.project;
  m.status = input.status;
  m.created_at = now;
  m.updated_at = now;
  return parser::milestone::MilestoneFile{std::move(m), input.body};
}

nlohmann::json MilestoneCreateOp::input_schema() const {
  return json::schema_document(json::record_of<Input>());
}

nlohmann::json MilestoneCreateOp::output_schema() const {
  return json::schema_document(json::record_of<MilestoneCreateOutput>());
}

Result<nlohmann::json> MilestoneCreateOp::execute(const context::OperationContext& ctx,
                                                  nlohmann::json input, AuditWriter& audit) const {
  auto checked = decode_checked(input);
  if (!checked) return fail(checked.error());
  auto created = create_file(ctx, name(), input, audit, builder(*checked));
  if (!created) return fail(created.error());
  return json::encode(MilestoneCreateOutput{created->id, created->path});
}

Result<preview::OperationPreview> MilestoneCreateOp::preview(const context::OperationContext& ctx,
                                                             nlohmann::json input) const {
  auto checked = decode_checked(input);
  if (!checked) return fail(checked.error());
  return preview_create(ctx.project.root, builder(*checked));
}

Status MilestoneCreateOp::undo(const context::OperationContext& ctx,
                               std::string_view undo_data) const {
  return undo_create(ctx.project.root, project::EntityKind::Milestone, undo_data);
}

}  // namespace vostrel::ops::planning
