/*
 * Implements project.update_statuses, which replaces the project's status workflow in
 * project.json. Input passes validate_statuses first. execute then loads the project, keeps the
 * stored list for undo, and asks the index whether any task still uses a status id the new list
 * lacks; only then does it save. The index check runs only in execute, so preview can accept a
 * change that execute refuses. After the save, an audit entry naming project.json carries the old
 * list as undo data.
 */
#include "ops/project/update_statuses.h"

#include <string>
#include <unordered_set>

#include "fs/path_text.h"
#include "index/task_queries.h"
#include "json/schema.h"
#include "ops/audit.h"
#include "ops/context.h"
#include "ops/params_hash.h"
#include "ops/project/settings_records.h"
#include "ops/project/settings_rules.h"
#include "project/project.h"

namespace vostrel::ops::project_settings {

namespace {

// Used by execute and preview, so both apply the same validation and report the same first error.
Result<ProjectUpdateStatusesInput> checked_input(const nlohmann::json& input) {
  auto in = json::decode_input<ProjectUpdateStatusesInput>(input);
  if (!in) return fail(in.error());
  if (auto valid = validate_statuses(in->statuses); !valid) return fail(valid.error());
  return in;
}

// Refuses the change when an indexed task still has a status the new list
// drops (a rename counts as a drop).
Status check_removed_statuses(const context::OperationContext& ctx, const project::Project& loaded,
                              const std::vector<project::schema::StatusDef>& statuses) {
  // Only ids are collected; labels and order are ignored, so relabeling or reordering a status
  // never counts as dropping it.
  std::unordered_set<std::string> kept;
  for (const auto& s : statuses) kept.insert(s.id);
  // One connection from the indexer serves every count query in the loop.
  auto conn = ctx.indexer.lock();
  if (!conn) return fail(conn.error());
  for (const auto& old_id : loaded.valid_status_ids()) {
    if (kept.contains(old_id)) continue;
    auto used = index::task_queries::count_with_status(conn->db(), old_id);
    if (!used) return fail(used.error());
    if (*used > 0) {
      return fail(VostrelError::internal("cannot delete status `" + old_id + "`: " + std::to_string(*used) +
                                         " task(s) still use it \u2014 move them to another status first"));
    }
  }
  return {};
}

}  // namespace

nlohmann::json ProjectUpdateStatusesOp::input_schema() const {
  return json::schema_document(json::record_of<ProjectUpdateStatusesInput>());
}

Result<nlohmann::json> ProjectUpdateStatusesOp::execute(const context::OperationContext& ctx,
                                                        nlohmann::json input, AuditWriter& audit) const {
  auto in = checked_input(input);
  if (!in) return fail(in.error());
  auto project = project::Project::load(ctx.project.root);
  if (!project) return fail(project.error());
  // Taken before the index check and the save. It holds record.statuses exactly as stored, which
  // the header notes may be empty.
  UndoProjectStatuses undo{project->record.statuses};
  if (auto allowed = check_removed_statuses(ctx, *project, in->statuses); !allowed) {
    return fail(allowed.error());
  }
  // Counted before set_statuses takes the moved list.
  const std::size_t count = in->statuses.size();
  if (auto saved = project->set_statuses(std::move(in->statuses)); !saved) return fail(saved.error());

  const std::string record = fs::path_text(project::record_path(project->root));
  auto entry = audit::AuditEntry::make("project.update_statuses", ctx.actor, audit::params_hash(input),
                                       {record}, write_undo(undo));
  // Recorded only after the save succeeds. A failure here returns an error, but the new list is
  // already stored.
  if (auto recorded = audit.record(std::move(entry)); !recorded) return fail(recorded.error());
  return nlohmann::json{{"count", count}};
}

Result<preview::OperationPreview> ProjectUpdateStatusesOp::preview(const context::OperationContext& ctx,
                                                                   nlohmann::json input) const {
  auto in = checked_input(input);
  if (!in) return fail(in.error());
  preview::PreviewChange change;
  change.path = fs::path_text(project::record_path(ctx.project.root));
  change.kind = preview::PreviewKind::Update;
  change.after = std::to_string(in->statuses.size()) + " statuses";
  return preview::OperationPreview{{std::move(change)}};
}

Status ProjectUpdateStatusesOp::undo(const context::OperationContext& ctx, std::string_view undo_data) const {
  auto record = read_undo<UndoProjectStatuses>(undo_data);
  if (!record) return fail(record.error());
  auto project = project::Project::load(ctx.project.root);
  if (!project) return fail(project.error());
  // There is no validation or index check here, so tasks that now use a status missing from the
  // old list are not consulted.
  return project->set_statuses(std::move(record->before));
}

}  // namespace vostrel::ops::project_settings
