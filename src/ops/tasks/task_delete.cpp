/*
 * Deletes a task file by id. A shared loader decodes the input, parses the id, locates the file
 * and reads its text, and both execute and preview use it. Execute deletes the file and removes
 * its index rows. It then lists task files that hold an id but are not yet listed, and records the
 * old text as UndoDelete. The restoring helper writes that text back and re-indexes it; documents
 * reuse it through the folder argument.
 */
#include "ops/tasks/task_delete.h"

#include "fs/atomic.h"
#include "fs/path_text.h"
#include "fs/read.h"
#include "fs/store.h"
#include "json/schema.h"
#include "ops/audit.h"
#include "ops/context.h"
#include "ops/params_hash.h"
#include "ops/tasks/task_location.h"
#include "ops/undo_records.h"
#include "parser/id.h"

namespace vostrel::ops::tasks {

namespace {

// What load_target returns: the parsed id, the located path and the file's full text. The text
// supplies both preview's before text and the undo record.
struct Target {
  parser::id::EntityId id;
  std::filesystem::path path;
  std::string text;
};

// Decodes the input, checks the id and reads the file: the steps execute and
// preview share.
Result<Target> load_target(const context::OperationContext& ctx, const nlohmann::json& input) {
  auto in = json::decode_input<TaskDeleteInput>(input);
  if (!in) return fail(in.error());
  auto id = parser::id::EntityId::parse(in->id);
  if (!id) return fail(id.error());
  auto path = locate_task(ctx, *id);
  if (!path) return fail(path.error());
  // The text is read before anything is deleted and is bounded by kMarkdownLimit, so a file that
  // cannot be read within that bound fails before any deletion.
  auto text = fs::read::read_text_file(*path, fs::read::kMarkdownLimit);
  if (!text) return fail(text.error());
  return Target{std::move(*id), std::move(*path), std::move(*text)};
}

}  // namespace

const json::BoundRecord<TaskDeleteInput>& bound_record(std::type_identity<TaskDeleteInput>) {
  static const auto r = json::BoundRecord<TaskDeleteInput>("TaskDeleteInput")
                            .field("id", &TaskDeleteInput::id, json::Kind::string());
  return r;
}

Status restore_deleted_file(const context::OperationContext& ctx, UndoFolder folder,
                            std::string_view undo_data) {
  auto record = read_undo<UndoDelete>(undo_data);
  if (!record) return fail(record.error());
  auto path = guard_undo_path(ctx.project.root, folder, record->path);
  if (!path) return fail(path.error());
  // The folder is created first so the write can succeed when the folder is missing.
  if (auto made = make_undo_folder(ctx.project.root, folder); !made) return made;
  if (auto written = fs::atomic::atomic_write(*path, record->before); !written) {
    return fail(written.error());
  }
  // Docs re-index the file as a document; any other folder value, such as Tasks, re-indexes it as
  // a task.
  auto indexed = folder == UndoFolder::Docs ? ctx.indexer.upsert_doc_path(ctx.project, *path)
                                            : ctx.indexer.upsert_task_path(ctx.project, *path);
  if (!indexed) return fail(indexed.error());
  return {};
}

nlohmann::json TaskDeleteOp::input_schema() const {
  return json::schema_document(json::record_of<TaskDeleteInput>());
}

Result<nlohmann::json> TaskDeleteOp::execute(const context::OperationContext& ctx, nlohmann::json input,
                                             AuditWriter& audit) const {
  auto target = load_target(ctx, input);
  if (!target) return fail(target.error());
  // The file's text is already held in memory for the undo record when the file is deleted.
  if (auto deleted = fs::delete_task_at(ctx.project.root, target->path); !deleted) {
    return fail(deleted.error());
  }
  if (auto removed = ctx.indexer.remove_path(target->path); !removed) return fail(removed.error());
  // Another file holding the id takes the place of the one removed.
  if (auto listed = ctx.indexer.list_unheld_task_files(ctx.project); !listed) return fail(listed.error());

  const std::string path_text = fs::path_text(target->path);
  auto entry = audit::AuditEntry::make("task.delete", ctx.actor, audit::params_hash(input), {path_text},
                                       write_undo(UndoDelete{path_text, std::move(target->text)}));
  if (auto recorded = audit.record(std::move(entry)); !recorded) return fail(recorded.error());
  // The id is returned as the parsed id's str(), not as the raw input text.
  return nlohmann::json{{"id", target->id.str()}, {"path", path_text}};
}

Result<preview::OperationPreview> TaskDeleteOp::preview(const context::OperationContext& ctx,
                                                        nlohmann::json input) const {
  auto target = load_target(ctx, input);
  if (!target) return fail(target.error());
  preview::PreviewChange change;
  change.path = fs::path_text(target->path);
  change.kind = preview::PreviewKind::Delete;
  // A delete change carries only before, the whole current text; after is left unset.
  change.before = std::move(target->text);
  return preview::OperationPreview{{std::move(change)}};
}

Status TaskDeleteOp::undo(const context::OperationContext& ctx, std::string_view undo_data) const {
  return restore_deleted_file(ctx, UndoFolder::Tasks, undo_data);
}

}  // namespace vostrel::ops::tasks
