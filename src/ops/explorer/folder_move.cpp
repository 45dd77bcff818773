/*
 * Implements "folder.move" by filling a table of folder-specific callbacks and messages (kFolder)
 * and handing it to the shared move flow in docs. Execute decodes the input, lets
 * docs::execute_move do the work and reports how many documents it returns. Preview runs a subset
 * of the same checks on resolved paths and describes the move as one update change. Undo reads
 * back the two paths the record kept and passes them, with the same table, to docs::undo_move.
 */
#include "ops/explorer/folder_move.h"

#include <utility>

#include "fs/path_text.h"
#include "json/schema.h"
#include "ops/context.h"
#include "ops/docs/doc_files.h"
#include "ops/docs/move_flow.h"

namespace vostrel::ops::explorer {

namespace {

using json::Kind;

// Serializes the source and destination texts it is given as an UndoFolderMove record, the text
// that undo later reads back with read_undo.
Result<std::string> undo_record(std::string from, std::string to) {
  return docs::write_undo_record(UndoFolderMove{std::move(from), std::move(to)});
}

// The folder-specific half of the shared move flow: how paths resolve, which checks refuse a
// source or destination, how documents are listed and the error texts. Execute, preview's
// into-itself check and undo all pass this one table, so they refuse the same cases with the same
// messages.
constexpr docs::MoveKind kFolder{
    .op_name = "folder.move",
    .resolve = docs::resolve_docs_path,
    .refuse_unlisted = docs::refuse_unlisted_folder,
    .refuse_other_kind = docs::refuse_non_folder,
    .documents = docs::documents_under,
    .undo_record = undo_record,
    .source_missing = "source folder not found",
    .destination_taken = "destination folder already exists: ",
    .into_itself = "cannot move a folder into itself: ",
};

}  // namespace

const json::BoundRecord<FolderMoveInput>& bound_record(std::type_identity<FolderMoveInput>) {
  static const auto r = json::BoundRecord<FolderMoveInput>("FolderMoveInput")
                            .field("from_rel", &FolderMoveInput::from_rel, Kind::string())
                            .field("to_rel", &FolderMoveInput::to_rel, Kind::string());
  return r;
}

const json::BoundRecord<FolderMoveOutput>& bound_record(std::type_identity<FolderMoveOutput>) {
  static const auto r = json::BoundRecord<FolderMoveOutput>("FolderMoveOutput")
                            .field("from_rel", &FolderMoveOutput::from_rel, Kind::string())
                            .field("to_rel", &FolderMoveOutput::to_rel, Kind::string())
                            .field("moved_count", &FolderMoveOutput::moved_count, Kind::usize());
  return r;
}

const json::BoundRecord<UndoFolderMove>& bound_record(std::type_identity<UndoFolderMove>) {
  static const auto r = json::BoundRecord<UndoFolderMove>("UndoFolderMove")
                            .field("from_abs", &UndoFolderMove::from_abs, Kind::string())
                            .field("to_abs", &UndoFolderMove::to_abs, Kind::string());
  return r;
}

nlohmann::json FolderMoveOp::input_schema() const {
  return json::schema_document(json::record_of<FolderMoveInput>());
}

nlohmann::json FolderMoveOp::output_schema() const {
  return json::schema_document(json::record_of<FolderMoveOutput>());
}

Result<nlohmann::json> FolderMoveOp::execute(const context::OperationContext& ctx, nlohmann::json input,
                                             AuditWriter& audit) const {
  auto in = json::decode_input<FolderMoveInput>(input);
  if (!in) return fail(in.error());
  // The shared flow does the checks, the rename, the re-keying and the audit record; the reported
  // count is the number of documents it returns.
  auto moved = docs::execute_move(ctx, kFolder, input, in->from_rel, in->to_rel, audit);
  if (!moved) return fail(moved.error());
  return json::encode(FolderMoveOutput{in->from_rel, in->to_rel, moved->documents.size()});
}

Result<preview::OperationPreview> FolderMoveOp::preview(const context::OperationContext& ctx,
                                                        nlohmann::json input) const {
  auto in = json::decode_input<FolderMoveInput>(input);
  if (!in) return fail(in.error());
  auto from = docs::resolve_docs_path(ctx.project.root, in->from_rel);
  if (!from) return fail(from.error());
  if (auto kind = docs::refuse_non_folder(*from); !kind) return fail(kind.error());
  // The destination is not tested otherwise, but one that resolves is
  // refused a hidden place, and a folder that is there a move into itself,
  // as execute refuses them.
  auto to = docs::resolve_docs_path(ctx.project.root, in->to_rel);
  if (to) {
    auto unlisted = docs::refuse_unlisted_folder(ctx.project.root, *to, in->to_rel);
    if (!unlisted) return fail(unlisted.error());
  }
  // Runs only when the destination resolved and the source exists, so a missing source or an
  // unresolvable destination lets the preview succeed with its one change.
  if (to && docs::path_exists(*from)) {
    auto refused = docs::refuse_into_itself(kFolder, *from, *to, in->from_rel, in->to_rel);
    if (!refused) return fail(refused.error());
  }
  // The change is keyed by the source's absolute path, while before and after hold the relative
  // texts exactly as the caller gave them.
  preview::PreviewChange change;
  change.path = fs::path_text(*from);
  change.kind = preview::PreviewKind::Update;
  change.before = in->from_rel;
  change.after = in->to_rel;
  return preview::OperationPreview{{std::move(change)}};
}

Status FolderMoveOp::undo(const context::OperationContext& ctx, std::string_view undo_data) const {
  auto record = read_undo<UndoFolderMove>(undo_data);
  if (!record) return fail(record.error());
  // Passing the same table as execute puts the move back through the same folder checks.
  return docs::undo_move(ctx, kFolder, record->from_abs, record->to_abs);
}

}  // namespace vostrel::ops::explorer
