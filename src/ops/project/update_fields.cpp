/*
 * Implements project.update_fields, which replaces the whole custom-field list in project.json.
 * Input is decoded and passed through validate_custom_fields first. execute then loads the
 * project, keeps the old list as undo data, saves the new list and writes an audit entry naming
 * the record file. preview runs the same checks but writes nothing. undo loads the project again
 * and saves the stored list back.
 */
#include "ops/project/update_fields.h"

#include <string>

#include "fs/path_text.h"
#include "json/schema.h"
#include "ops/audit.h"
#include "ops/context.h"
#include "ops/params_hash.h"
#include "ops/project/settings_records.h"
#include "ops/project/settings_rules.h"
#include "project/project.h"

namespace vostrel::ops::project_settings {

namespace {

// Shared by execute and preview, so both refuse the same inputs with the same first error.
Result<ProjectUpdateFieldsInput> checked_input(const nlohmann::json& input) {
  auto in = json::decode_input<ProjectUpdateFieldsInput>(input);
  if (!in) return fail(in.error());
  if (auto valid = validate_custom_fields(in->fields); !valid) return fail(valid.error());
  return in;
}

}  // namespace

nlohmann::json ProjectUpdateFieldsOp::input_schema() const {
  return json::schema_document(json::record_of<ProjectUpdateFieldsInput>());
}

Result<nlohmann::json> ProjectUpdateFieldsOp::execute(const context::OperationContext& ctx,
                                                      nlohmann::json input, AuditWriter& audit) const {
  auto in = checked_input(input);
  if (!in) return fail(in.error());
  auto project = project::Project::load(ctx.project.root);
  if (!project) return fail(project.error());
  // Copied before set_custom_fields takes the moved list, so the undo data holds the list as it
  // was stored before this change.
  UndoProjectFields undo{project->record.custom_fields};
  // Read here because in->fields is moved from on the next line.
  const std::size_t count = in->fields.size();
  if (auto saved = project->set_custom_fields(std::move(in->fields)); !saved) return fail(saved.error());

  const std::string record = fs::path_text(project::record_path(project->root));
  // The parameter hash is taken over the raw input JSON, not the decoded value.
  auto entry = audit::AuditEntry::make("project.update_fields", ctx.actor, audit::params_hash(input),
                                       {record}, write_undo(undo));
  // The entry is recorded only after project.json is saved. If recording fails, an error is
  // returned but the new list stays saved.
  if (auto recorded = audit.record(std::move(entry)); !recorded) return fail(recorded.error());
  return nlohmann::json{{"count", count}};
}

Result<preview::OperationPreview> ProjectUpdateFieldsOp::preview(const context::OperationContext& ctx,
                                                                 nlohmann::json input) const {
  auto in = checked_input(input);
  if (!in) return fail(in.error());
  preview::PreviewChange change;
  change.path = fs::path_text(project::record_path(ctx.project.root));
  change.kind = preview::PreviewKind::Update;
  change.after = std::to_string(in->fields.size()) + " fields";
  return preview::OperationPreview{{std::move(change)}};
}

Status ProjectUpdateFieldsOp::undo(const context::OperationContext& ctx, std::string_view undo_data) const {
  auto record = read_undo<UndoProjectFields>(undo_data);
  if (!record) return fail(record.error());
  auto project = project::Project::load(ctx.project.root);
  if (!project) return fail(project.error());
  // The list is not passed through validate_custom_fields, so whatever was stored before is
  // restored as it was.
  return project->set_custom_fields(std::move(record->before));
}

}  // namespace vostrel::ops::project_settings
