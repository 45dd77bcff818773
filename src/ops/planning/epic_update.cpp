#include "ops/planning/epic_update.h"

#include "json/schema.h"
#include "ops/context.h"
#include "ops/planning/planning_files.h"
#include "timestamp/timestamp.h"

namespace vostrel::ops::planning {

namespace {

using json::Default;
using json::Kind;
using File = parser::epic::EpicFile;
using Input = EpicUpdateInput;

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
  apply_epic_update(loaded->file, *in);
  return Loaded{std::move(*in), std::move(*loaded)};
}

}  // namespace

const json::BoundRecord<Input>& bound_record(std::type_identity<Input>) {
  static const auto r =
      json::BoundRecord<Input>("EpicUpdateInput")
          .field("id", &Input::id, Kind::string())
          .field("name", &Input::name, opt(Kind::string()), Default(nullptr))
          .field("code", &Input::code, opt(Kind::string()), Default(nullptr))
          .field("clear_code", &Input::clear_code, opt(Kind::boolean()), Default(nullptr))
          .field("description", &Input::description, opt(Kind::string()), Default(nullptr))
          .field("clear_description", &Input::clear_description, opt(Kind::boolean()), Default(nullptr))
          .field("status", &Input::status, opt(Kind::string()), Default(nullptr))
          .field("clear_status", &Input::clear_status, opt(Kind::boolean()), Default(nullptr))
          .field("color", &Input::color, opt(Kind::string()), Default(nullptr))
          .field("clear_color", &Input::clear_color, opt(Kind::boolean()), Default(nullptr))
          .field("body", &Input::body, opt(Kind::string()), Default(nullptr));
  return r;
}

void apply_epic_update(File& file, const Input& input) {
  auto& m = file.metadata;
  if (input.name) m.name = *input.name;
  clear_then_set(m.code, input.clear_code, input.code);
  clear_then_set(m.description, input.clear_description, input.description);
  clear_then_set(m.status, input.clear_status, input.status);
  clear_then_set(m.color, input.clear_color, input.color);
  if (input.body) file.body = *input.body;
  m.updated_at = timestamp::now();
}

nlohmann::json EpicUpdateOp::input_schema() const {
  return json::schema_document(json::record_of<Input>());
}

Result<nlohmann::json> EpicUpdateOp::execute(const context::OperationContext& ctx,
                                             nlohmann::json input, AuditWriter& audit) const {
  auto merged = load_merged(ctx, input);
  if (!merged) return fail(merged.error());
  auto path = rewrite_file(ctx, name(), input, audit, merged->loaded);
  if (!path) return fail(path.error());
  return json::encode(EntityPathOutput{merged->input.id, std::move(*path)});
}

Result<preview::OperationPreview> EpicUpdateOp::preview(const context::OperationContext& ctx,
                                                        nlohmann::json input) const {
  auto merged = load_merged(ctx, input);
  if (!merged) return fail(merged.error());
  return preview_update(merged->loaded);
}

Status EpicUpdateOp::undo(const context::OperationContext& ctx, std::string_view undo_data) const {
  return undo_update(ctx.project.root, project::EntityKind::Epic, undo_data);
}

}  // namespace vostrel::ops::planning
