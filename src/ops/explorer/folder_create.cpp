/*
 * Creates a folder under the project's documents folder and records the change for undo. execute
 * decodes the relative path, resolves it under docs and applies the refusal check. It then creates
 * the folder, writes an undo record holding the folder's path text and records an audit entry with
 * it. preview repeats the checks up to creation and reports a single Create change without
 * touching disk. undo re-guards the recorded path, refuses to touch the docs root itself, and
 * tries to remove the folder.
 */
#include "ops/explorer/folder_create.h"

#include "fs/env.h"
#include "fs/path_text.h"
#include "json/schema.h"
#include "ops/audit.h"
#include "ops/context.h"
#include "ops/docs/doc_files.h"
#include "ops/params_hash.h"

namespace vostrel::ops::explorer {

namespace {

using json::Kind;

}  // namespace

const json::BoundRecord<FolderCreateInput>& bound_record(std::type_identity<FolderCreateInput>) {
  static const auto r = json::BoundRecord<FolderCreateInput>("FolderCreateInput")
                            .field("rel_path", &FolderCreateInput::rel_path, Kind::string(),
                                   "Project-relative path under `<root>/docs/`, e.g. `guides/api`.");
  return r;
}

const json::BoundRecord<FolderCreateOutput>& bound_record(std::type_identity<FolderCreateOutput>) {
  static const auto r = json::BoundRecord<FolderCreateOutput>("FolderCreateOutput")
                            .field("rel_path", &FolderCreateOutput::rel_path, Kind::string());
  return r;
}

const json::BoundRecord<UndoFolderCreate>& bound_record(std::type_identity<UndoFolderCreate>) {
  static const auto r = json::BoundRecord<UndoFolderCreate>("UndoFolderCreate")
                            .field("dir_path", &UndoFolderCreate::dir_path, Kind::string());
  return r;
}

nlohmann::json FolderCreateOp::input_schema() const {
  return json::schema_document(json::record_of<FolderCreateInput>());
}

nlohmann::json FolderCreateOp::output_schema() const {
  return json::schema_document(json::record_of<FolderCreateOutput>());
}

Result<nlohmann::json> FolderCreateOp::execute(const context::OperationContext& ctx, nlohmann::json input,
                                               AuditWriter& audit) const {
  auto in = json::decode_input<FolderCreateInput>(input);
  if (!in) return fail(in.error());
  // Resolution and the refusal check both run before creation, so a rejected path leaves nothing
  // on disk.
  auto folder = docs::resolve_docs_path(ctx.project.root, in->rel_path);
  if (!folder) return fail(folder.error());
  if (auto refused = docs::refuse_unlisted_folder(ctx.project.root, *folder, in->rel_path); !refused) {
    return fail(refused.error());
  }
  if (auto created = docs::create_docs_folder(ctx.project.root, *folder); !created) {
    return fail(created.error());
  }

  // One text serves as both the audit entry's target and the undo data, so undo acts on exactly
  // the path created here.
  const std::string text = fs::path_text(*folder);
  auto undo = docs::write_undo_record(UndoFolderCreate{text});
  // Failures from here on return an error after the folder already exists; nothing here removes
  // it.
  if (!undo) return fail(undo.error());
  // The hash is taken over the raw input JSON, not the decoded record.
  auto entry = audit::AuditEntry::make("folder.create", ctx.actor, audit::params_hash(input), {text},
                                       std::move(*undo));
  if (auto recorded = audit.record(std::move(entry)); !recorded) return fail(recorded.error());
  // The output echoes rel_path as the caller gave it, not the resolved path.
  return json::encode(FolderCreateOutput{in->rel_path});
}

// Runs the same decode, resolve and refusal steps as execute, in the same order, so an input
// execute would reject also fails here.
Result<preview::OperationPreview> FolderCreateOp::preview(const context::OperationContext& ctx,
                                                          nlohmann::json input) const {
  auto in = json::decode_input<FolderCreateInput>(input);
  if (!in) return fail(in.error());
  auto folder = docs::resolve_docs_path(ctx.project.root, in->rel_path);
  if (!folder) return fail(folder.error());
  if (auto refused = docs::refuse_unlisted_folder(ctx.project.root, *folder, in->rel_path); !refused) {
    return fail(refused.error());
  }
  preview::PreviewChange change;
  change.path = fs::path_text(*folder);
  change.kind = preview::PreviewKind::Create;
  return preview::OperationPreview{{std::move(change)}};
}

Status FolderCreateOp::undo(const context::OperationContext& ctx, std::string_view undo_data) const {
  auto record = read_undo<UndoFolderCreate>(undo_data);
  if (!record) return fail(record.error());
  // The recorded path is checked against the docs folder again before use, since undo data is read
  // back from the audit record.
  auto folder = docs::guard_docs_undo_path(ctx.project.root, record->dir_path);
  if (!folder) return fail(folder.error());
  auto documents = docs::docs_folder(ctx.project.root);
  if (!documents) return fail(documents.error());
  // When the recorded path is the docs folder itself, undo succeeds without removing anything.
  if (*folder == *documents) return {};
  // rmdir removes only an empty folder, never a file or a link; whatever
  // keeps it from going is left as it is.
  (void)fs::env::current().remove_folder(*folder);
  // Undo reports success whether or not the folder went away.
  return {};
}

}  // namespace vostrel::ops::explorer
