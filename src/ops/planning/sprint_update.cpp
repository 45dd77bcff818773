#include "ops/planning/sprint_update.h"

#include "json/schema.h"
#include "ops/context.h"
#include "ops/planning/planning_files.h"
#include "ops/planning/sprint_create.h"

namespace vostrel::ops::planning {

namespace {

using json::Default;
using json::Kind;
using File = parser::sprint::SprintFile;
using Input = SprintUpdateInput;

Kind opt(Kind kind) { return Kind::optional(std::move(kind)); }

struct Loaded {
  Input input;
  LoadedFile<File> loaded;
};

// Decode, id check, strict read, parse and merge: what execute and preview share.
Result<Loaded> load_merged(const context::OperationContext& ctx, const nlohmann::json& input) {
  auto in = json::decode_input<Input>(input);
  if (!in) return fail(in.error());
  auto loaded = load_file<File>(ctx.project.root, in->id);
  if (!loaded) return fail(loaded.error());
  apply_sprint_update(loaded->file, *in);
  return Loaded{std::move(*in), std::move(*loaded)};
}

}  // namespace

const json::BoundRecord<Input>& bound_record(std::type_identity<Input>) {
  static const auto r =
      json::BoundRecord<Input>("SprintUpdateInput")
          .field("id", &Input::id, Kind::string())
          .field("name", &Input::name, opt(Kind::string()), Default(nullptr))
          .field("description", &Input::description, opt(Kind::string()), Default(nullptr))
          .field("clear_description", &Input::clear_description, opt(Kind::boolean()), Default(nullptr))
          .field("start_date", &Input::start_date, opt(Kind::date()), Default(nullptr))
          .field("end_date", &Input::end_date, opt(Kind::date()), Default(nullptr))
          .field("status", &Input::status, opt(Kind::string()), Default(nullptr))
          .field("clear_status", &Input::clear_status, opt(Kind::boolean()), Default(nullptr))
          .field("body", &Input::body, opt(Kind::string()), Default(nullptr));
  return r;
}

void apply_sprint_update(File& file, const Input& input) {
  auto& m = file.metadata;
  if (input.name) m.name = *input.name;
  clear_then_set(m.description, input.clear_description, input.description);
  if (input.start_date) m.start_date = *input.start_date;
  if (input.end_date) m.end_date = *input.end_date;
  clear_then_set(m.status, input.clear_status, input.status);
  if (input.body) file.body = *input.body;
  m.updated_at = timestamp::now();
}

nlohmann::json SprintUpdateOp::input_schema() const {
  return json::schema_document(json::record_of<Input>());
}

Result<nlohmann::json> SprintUpdateOp::execute(const context::OperationContext& ctx,
                                               nlohmann::json input, AuditWriter& audit) const {
  auto merged = load_merged(ctx, input);
  if (!merged) return fail(merged.error());
  const auto& m = merged->loaded.file.metadata;
  if (auto dates = check_sprint_dates(m.start_date, m.end_date); !dates) return fail(dates.error());
  auto path = rewrite_file(ctx, name(), input, audit, merged->loaded);
  if (!path) return fail(path.error());
  return json::encode(EntityPathOutput{merged->input.id, std::move(*path)});
}

Result<preview::OperationPreview> SprintUpdateOp::preview(const context::OperationContext& ctx,
                                                          nlohmann::json input) const {
  auto merged = load_merged(ctx, input);
  if (!merged) return fail(merged.error());
  return preview_update(merged->loaded);
}

Status SprintUpdateOp::undo(const context::OperationContext& ctx, std::string_view undo_data) const {
  return undo_update(ctx.project.root, project::EntityKind::Sprint, undo_data);
}

}  // namespace vostrel::ops::planning
