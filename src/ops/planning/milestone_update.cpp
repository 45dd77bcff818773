#include "ops/planning/milestone_update.h"

#include "json/schema.h"
#include "ops/context.h"
#include "ops/planning/milestone_create.h"
#include "ops/planning/planning_files.h"

namespace vostrel::ops::planning {

namespace {

using json::Default;
using json::Kind;
using parser::id::EntityId;
using File = parser::milestone::MilestoneFile;
using Input = MilestoneUpdateInput;

Kind opt(Kind kind) { return Kind::optional(std::move(kind)); }

struct Loaded {
  Input input;
  LoadedFile<File> loaded;
};

// Decode, parent check, id check, strict read, parse and merge: what execute
// and preview share.
Result<Loaded> load_merged(const context::OperationContext& ctx, const nlohmann::json& input) {
  auto in = json::decode_input<Input>(input);
  if (!in) return fail(in.error());
  auto parent = parent_id_of(in->parent_id);
  if (!parent) return fail(parent.error());
  auto loaded = load_file<File>(ctx.project.root, in->id);
  if (!loaded) return fail(loaded.error());
  apply_milestone_update(loaded->file, *in, *parent);
  return Loaded{std::move(*in), std::move(*loaded)};
}

}  // namespace

const json::BoundRecord<Input>& bound_record(std::type_identity<Input>) {
  static const auto r =
      json::BoundRecord<Input>("MilestoneUpdateInput")
          .field("id", &Input::id, Kind::string())
          .field("name", &Input::name, opt(Kind::string()), Default(nullptr))
          .field("description", &Input::description, opt(Kind::string()), Default(nullptr))
          .field("clear_description", &Input::clear_description, opt(Kind::boolean()), Default(nullptr))
          .field("date", &Input::date, opt(Kind::date()), Default(nullptr))
          .field("parent_id", &Input::parent_id, opt(Kind::ref(parser::id::entity_id_type())),
                 Default(nullptr))
          .field("clear_parent_id", &Input::clear_parent_id, opt(Kind::boolean()), Default(nullptr))
          .field("project", &Input::project, opt(Kind::string()), Default(nullptr))
          .field("clear_project", &Input::clear_project, opt(Kind::boolean()), Default(nullptr))
          .field("status", &Input::status, opt(Kind::string()), Default(nullptr))
          .field("clear_status", &Input::clear_status, opt(Kind::boolean()), Default(nullptr))
          .field("body", &Input::body, opt(Kind::string()), Default(nullptr));
  return r;
}

void apply_milestone_update(File& file, const Input& input, const std::optional<EntityId>& parent) {
  auto& m = file.metadata;
  if (input.name) m.name = *input.name;
  clear_then_set(m.description, input.clear_description, input.description);
  if (input.date) m.date = *input.date;
  clear_then_set(m.parent_id, input.clear_parent_id, parent);
  clear_then_set(m.project, input.clear_project, input.project);
  clear_then_set(m.status, input.clear_status, input.status);
  if (input.body) file.body = *input.body;
  m.updated_at = timestamp::now();
}

nlohmann::json MilestoneUpdateOp::input_schema() const {
  return json::schema_document(json::record_of<Input>());
}

Result<nlohmann::json> MilestoneUpdateOp::execute(const context::OperationContext& ctx,
                                                  nlohmann::json input, AuditWriter& audit) const {
  auto merged = load_merged(ctx, input);
  if (!merged) return fail(merged.error());
  auto path = rewrite_file(ctx, name(), input, audit, merged->loaded);
  if (!path) return fail(path.error());
  return json::encode(EntityPathOutput{merged->input.id, std::move(*path)});
}

Result<preview::OperationPreview> MilestoneUpdateOp::preview(const context::OperationContext& ctx,
                                                             nlohmann::json input) const {
  auto merged = load_merged(ctx, input);
  if (!merged) return fail(merged.error());
  return preview_update(merged->loaded);
}

Status MilestoneUpdateOp::undo(const context::OperationContext& ctx,
                               std::string_view undo_data) const {
  return undo_update(ctx.project.root, project::EntityKind::Milestone, undo_data);
}

}  // namespace vostrel::ops::planning
