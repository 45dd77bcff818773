/*
 * Deletes one document file. load_target decodes the input, resolves the path inside the documents
 * folder and reads the text up to the Markdown bound. execute then unlinks the file, drops its
 * index rows and records an audit entry; that entry carries the old text as its undo record when
 * the text could be read. Preview runs the same load_target, so it fails on every input that
 * execute refuses before deleting anything. Undo passes the record to the task restore step with
 * the Docs undo folder.
 */
#include "ops/docs/doc_delete.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "fs/env.h"
#include "fs/path_text.h"
#include "fs/paths.h"
#include "fs/read.h"
#include "json/schema.h"
#include "ops/audit.h"
#include "ops/context.h"
#include "ops/docs/doc_inputs.h"
#include "ops/params_hash.h"
#include "ops/tasks/task_delete.h"
#include "ops/undo_records.h"

namespace vostrel::ops::docs {

namespace {

// Built once by load_target and shared by execute and preview, so both resolve and read the path
// the same way.
struct Target {
  DocDeleteInput input;
  std::filesystem::path path;
  // The text for the undo record and the preview; none for a file over the
  // read bound, which can be read by nothing and is deleted without it.
  std::optional<std::string> text;
};

// Fails on a bad input, on a path the guard refuses, or on any read error other than
// file_too_large. A missing or unreadable file therefore fails here, before anything is unlinked.
Result<Target> load_target(const context::OperationContext& ctx, const nlohmann::json& input) {
  auto in = json::decode_input<DocDeleteInput>(input);
  if (!in) return fail(in.error());
  auto path = fs::paths::doc_file_path(ctx.project.root, in->path);
  if (!path) return fail(path.error());
  auto text = fs::read::read_text_file(*path, fs::read::kMarkdownLimit);
  // Only the over-bound case gets through without text; every other read error ends the call.
  if (!text && text.error().os_error() != std::errc::file_too_large) return fail(text.error());
  return Target{std::move(*in), std::move(*path), text ? std::optional(std::move(*text)) : std::nullopt};
}

}  // namespace

nlohmann::json DocDeleteOp::input_schema() const {
  return json::schema_document(json::record_of<DocDeleteInput>());
}

Result<nlohmann::json> DocDeleteOp::execute(const context::OperationContext& ctx, nlohmann::json input,
                                            AuditWriter& audit) const {
  auto target = load_target(ctx, input);
  if (!target) return fail(target.error());
  // unlink, not remove: only a file is ever deleted here.
  if (auto removed = fs::env::current().unlink(target->path); !removed) return fail(removed.error());
  // Index rows are removed only after the unlink succeeded, so a failed unlink leaves both the
  // file and its rows in place.
  if (auto removed = ctx.indexer.remove_path(target->path); !removed) return fail(removed.error());

  const std::string path_text = fs::path_text(target->path);
  std::optional<std::string> undo;
  // With no text, undo stays empty and the audit entry carries no undo record.
  if (target->text) undo = write_undo(UndoDelete{path_text, std::move(*target->text)});
  auto entry = audit::AuditEntry::make("doc.delete", ctx.actor, audit::params_hash(input), {path_text},
                                       std::move(undo));
  if (auto recorded = audit.record(std::move(entry)); !recorded) return fail(recorded.error());
  // rel_path echoes the input text; path is the resolved absolute path text.
  return nlohmann::json{{"path", path_text}, {"rel_path", target->input.path}};
}

Result<preview::OperationPreview> DocDeleteOp::preview(const context::OperationContext& ctx,
                                                       nlohmann::json input) const {
  auto target = load_target(ctx, input);
  if (!target) return fail(target.error());
  preview::PreviewChange change;
  change.path = fs::path_text(target->path);
  change.kind = preview::PreviewKind::Delete;
  // The optional is moved as it is, so an over-bound file gives a delete change with no before.
  change.before = std::move(target->text);
  return preview::OperationPreview{{std::move(change)}};
}

Status DocDeleteOp::undo(const context::OperationContext& ctx, std::string_view undo_data) const {
  return tasks::restore_deleted_file(ctx, UndoFolder::Docs, undo_data);
}

}  // namespace vostrel::ops::docs
