/*
 * Implements "doc.move" for one document: bound_record tables map the input, output and undo
 * structs to JSON fields, and execute guards both relative paths under the documents folder,
 * checks that the source is a file and that nothing stands at the destination, then move_document
 * renames it and re-keys the index. The audit entry lists the two absolute paths and carries an
 * UndoDocMove, which undo guards again before moving the document back with the same helper.
 * preview only resolves the paths and reports a delete and a create.
 */
#include "ops/explorer/doc_move.h"

#include "fs/paths.h"
#include "json/schema.h"
#include "ops/audit.h"
#include "ops/context.h"
#include "ops/explorer/explorer_common.h"
#include "ops/params_hash.h"

namespace vostrel::ops::explorer {

namespace {

namespace stdfs = std::filesystem;
using json::Kind;

// Renames the document at `from` to the free path `to` and moves its index
// rows along, once the rename has succeeded.
Status move_document(const context::OperationContext& ctx, const stdfs::path& from,
                     const stdfs::path& to) {
  // Folders are made before the rename, and rekey_documents runs only after the rename returned
  // success, so a failed rename leaves the index rows at the old path.
  if (auto created = create_parent_folders(to); !created) return created;
  if (auto renamed = rename_with_retry(from, to); !renamed) return renamed;
  return rekey_documents(ctx, {from}, {to});
}

}  // namespace

const json::BoundRecord<DocMoveInput>& bound_record(std::type_identity<DocMoveInput>) {
  // Built once, on first call, as a function-local static; the field names are the input's JSON
  // keys.
  static const auto r = json::BoundRecord<DocMoveInput>("DocMoveInput")
                            .field("from_rel", &DocMoveInput::from_rel, Kind::string())
                            .field("to_rel", &DocMoveInput::to_rel, Kind::string());
  return r;
}

const json::BoundRecord<DocMoveOutput>& bound_record(std::type_identity<DocMoveOutput>) {
  // path holds the destination's absolute text beside the two relative inputs echoed back.
  static const auto r = json::BoundRecord<DocMoveOutput>("DocMoveOutput")
                            .field("from_rel", &DocMoveOutput::from_rel, Kind::string())
                            .field("to_rel", &DocMoveOutput::to_rel, Kind::string())
                            .field("path", &DocMoveOutput::path, Kind::string());
  return r;
}

const json::BoundRecord<UndoDocMove>& bound_record(std::type_identity<UndoDocMove>) {
  // Both fields hold absolute path texts, which undo reads back and guards again.
  static const auto r = json::BoundRecord<UndoDocMove>("UndoDocMove")
                            .field("from_path", &UndoDocMove::from_path, Kind::string())
                            .field("to_path", &UndoDocMove::to_path, Kind::string());
  return r;
}

nlohmann::json DocMoveOp::input_schema() const {
  return json::schema_document(json::record_of<DocMoveInput>());
}

nlohmann::json DocMoveOp::output_schema() const {
  return json::schema_document(json::record_of<DocMoveOutput>());
}

Result<nlohmann::json> DocMoveOp::execute(const context::OperationContext& ctx,
                                          nlohmann::json input, AuditWriter& audit) const {
  auto in = json::decode_input<DocMoveInput>(input);
  if (!in) return fail(in.error());
  const stdfs::path& root = ctx.project.root;
  auto from = fs::paths::doc_file_path(root, in->from_rel);
  if (!from) return fail(from.error());
  auto to = fs::paths::doc_file_path(root, in->to_rel);
  if (!to) return fail(to.error());
  // The source must exist and be a file; a folder there is refused with not_a_document rather than
  // moved.
  if (!path_exists(*from)) {
    return fail(VostrelError::fs_custom(*from, std::errc::no_such_file_or_directory,
                                        "source doc not found"));
  }
  if (!is_file(*from)) return fail(not_a_document(*from));
  // A taken destination is refused by its relative text before any folder is made.
  if (path_exists(*to)) return fail(VostrelError::internal("destination already exists: " + in->to_rel));
  if (auto moved = move_document(ctx, *from, *to); !moved) return fail(moved.error());

  // The absolute texts go into both the undo record and the audit's changed-files list; the output
  // pairs the destination's text with the relative inputs.
  const std::string from_text = path_text(*from);
  const std::string to_text = path_text(*to);
  auto undo = write_undo_record(UndoDocMove{from_text, to_text});
  if (!undo) return fail(undo.error());
  auto entry = audit::AuditEntry::make("doc.move", ctx.actor, audit::params_hash(input),
                                       {from_text, to_text}, std::move(*undo));
  if (auto recorded = audit.record(std::move(entry)); !recorded) return fail(recorded.error());
  return json::encode(DocMoveOutput{in->from_rel, in->to_rel, to_text});
}

Result<preview::OperationPreview> DocMoveOp::preview(const context::OperationContext& ctx,
                                                     nlohmann::json input) const {
  auto in = json::decode_input<DocMoveInput>(input);
  if (!in) return fail(in.error());
  auto from = fs::paths::doc_file_path(ctx.project.root, in->from_rel);
  if (!from) return fail(from.error());
  auto to = fs::paths::doc_file_path(ctx.project.root, in->to_rel);
  if (!to) return fail(to.error());
  preview::OperationPreview out;
  // Neither path is checked for existence, so the preview lists both changes even where execute
  // would refuse.
  out.changes.push_back({path_text(*from), preview::PreviewKind::Delete, std::nullopt, std::nullopt});
  out.changes.push_back({path_text(*to), preview::PreviewKind::Create, std::nullopt, std::nullopt});
  return out;
}

Status DocMoveOp::undo(const context::OperationContext& ctx, std::string_view undo_data) const {
  auto record = read_undo<UndoDocMove>(undo_data);
  if (!record) return fail(record.error());
  // Both recorded texts are guarded within the docs folder before either is touched.
  auto from = guard_docs_undo_path(ctx.project.root, record->from_path);
  if (!from) return fail(from.error());
  auto to = guard_docs_undo_path(ctx.project.root, record->to_path);
  if (!to) return fail(to.error());
  // A document no longer at its new place leaves nothing to move back, which counts as success;
  // something there that is not a file is refused.
  if (!path_exists(*to)) return {};
  if (!is_file(*to)) return fail(not_a_document(*to));
  // The rename back refuses a file that has since taken the old place.
  return move_document(ctx, *to, *from);
}

}  // namespace vostrel::ops::explorer
