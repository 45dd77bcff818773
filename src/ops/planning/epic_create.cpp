#include "ops/planning/epic_create.h"

#include "json/schema.h"
#include "ops/context.h"
#include "ops/planning/planning_files.h"
#include "timestamp/timestamp.h"

namespace vostrel::ops::planning {

namespace {

using json::Default;
using json::Kind;

using Input = EpicCreateInput;

BuildFile<parser::epic::EpicFile> builder(const Input& input) {
  return [&input](const parser::id::EntityId& id) { return build_epic_from_input(input, id); };
}

}  // namespace

const json::BoundRecord<Input>& bound_record(std::type_identity<Input>) {
  static const auto r =
      json::BoundRecord<Input>("EpicCreateInput")
          .field("name", &Input::name, Kind::string())
          .field("code", &Input::code, Kind::optional(Kind::string()), Default(nullptr))
          .field("description", &Input::description, Kind::optional(Kind::string()), Default(nullptr))
          .field("status", &Input::status, Kind::optional(Kind::string()), Default(nullptr))
          .field("color", &Input::color, Kind::optional(Kind::string()), Default(nullptr))
          .field("body", &Input::body, Kind::string(), Default(""));
  return r;
}

const json::BoundRecord<EpicCreateOutput>& bound_record(std::type_identity<EpicCreateOutput>) {
  static const auto r = json::BoundRecord<EpicCreateOutput>("EpicCreateOutput")
                            .field("id", &EpicCreateOutput::id, Kind::string())
                            .field("path", &EpicCreateOutput::path, Kind::string());
  return r;
}

parser::epic::EpicFile build_epic_from_input(const Input& input, const parser::id::EntityId& id) {
  const auto now = timestamp::now();
  parser::epic::EpicMetadata m(id, input.name);
  m.code = input.code;
  m.description = input.description;
  m.status = input.status;
  m.color = input.color;
  m.created_at = now;
  m.updated_at = now;
  return parser::epic::EpicFile{std::move(m), input.body};
}

nlohmann::json EpicCreateOp::input_schema() const {
  return json::schema_document(json::record_of<Input>());
}

nlohmann::json EpicCreateOp::output_schema() const {
  return json::schema_document(json::record_of<EpicCreateOutput>());
}

Result<nlohmann::json> EpicCreateOp::execute(const context::OperationContext& ctx,
                                             nlohmann::json input, AuditWriter& audit) const {
  auto in = json::decode_input<Input>(input);
  if (!in) return fail(in.error());
  auto created = create_file(ctx, name(), input, audit, builder(*in));
  if (!created) return fail(created.error());
  return json::encode(EpicCreateOutput{created->id, created->path});
}

Result<preview::OperationPreview> EpicCreateOp::preview(const context::OperationContext& ctx,
                                                        nlohmann::json input) const {
  auto in = json::decode_input<Input>(input);
  if (!in) return fail(in.error());
  return preview_create(ctx.project.root, builder(*in));
}

Status EpicCreateOp::undo(const context::OperationContext& ctx, std::string_view undo_data) const {
  return undo_create(ctx.project.root, project::EntityKind::Epic, undo_data);
}

}  // namespace vostrel::ops::planning
