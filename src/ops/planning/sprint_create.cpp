#include "ops/planning/sprint_create.h"

#include "json/schema.h"
#include "ops/context.h"
#include "ops/planning/planning_files.h"

namespace vostrel::ops::planning {

namespace {

using json::Default;
using json::Kind;

using Input = SprintCreateInput;

BuildFile<parser::sprint::SprintFile> builder(const Input& input) {
  return [&input](const parser::id::EntityId& id) { return build_sprint_from_input(input, id); };
}

}  // namespace

const json::BoundRecord<Input>& bound_record(std::type_identity<Input>) {
  static const auto r =
      json::BoundRecord<Input>("SprintCreateInput")
          .field("name", &Input::name, Kind::string())
          .field("description", &Input::description, Kind::optional(Kind::string()), Default(nullptr))
          .field("start_date", &Input::start_date, Kind::date())
          .field("end_date", &Input::end_date, Kind::date())
          .field("status", &Input::status, Kind::optional(Kind::string()), Default(nullptr))
          .field("body", &Input::body, Kind::string(), Default(""));
  return r;
}

const json::BoundRecord<SprintCreateOutput>& bound_record(std::type_identity<SprintCreateOutput>) {
  static const auto r = json::BoundRecord<SprintCreateOutput>("SprintCreateOutput")
                            .field("id", &SprintCreateOutput::id, Kind::string())
                            .field("path", &SprintCreateOutput::path, Kind::string());
  return r;
}

Status check_sprint_dates(timestamp::Date start, timestamp::Date end) {
  if (end < start) {
    return fail(VostrelError::internal("sprint end_date must be on or after start_date"));
  }
  return {};
}

parser::sprint::SprintFile build_sprint_from_input(const Input& input,
                                                   const parser::id::EntityId& id) {
  const auto now = timestamp::now();
  parser::sprint::SprintMetadata m(id, input.name, input.start_date, input.end_date);
  m.description = input.description;
  m.status = input.status;
  m.created_at = now;
  m.updated_at = now;
  return parser::sprint::SprintFile{std::move(m), input.body};
}

nlohmann::json SprintCreateOp::input_schema() const {
  return json::schema_document(json::record_of<Input>());
}

nlohmann::json SprintCreateOp::output_schema() const {
  return json::schema_document(json::record_of<SprintCreateOutput>());
}

Result<nlohmann::json> SprintCreateOp::execute(const context::OperationContext& ctx,
                                               nlohmann::json input, AuditWriter& audit) const {
  auto in = json::decode_input<Input>(input);
  if (!in) return fail(in.error());
  if (auto dates = check_sprint_dates(in->start_date, in->end_date); !dates) {
    return fail(dates.error());
  }
  auto created = create_file(ctx, name(), input, audit, builder(*in));
  if (!created) return fail(created.error());
  return json::encode(SprintCreateOutput{created->id, created->path});
}

Result<preview::OperationPreview> SprintCreateOp::preview(const context::OperationContext& ctx,
                                                          nlohmann::json input) const {
  auto in = json::decode_input<Input>(input);
  if (!in) return fail(in.error());
  return preview_create(ctx.project.root, builder(*in));
}

Status SprintCreateOp::undo(const context::OperationContext& ctx, std::string_view undo_data) const {
  return undo_create(ctx.project.root, project::EntityKind::Sprint, undo_data);
}

}  // namespace vostrel::ops::planning
