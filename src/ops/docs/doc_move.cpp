/*
 * Moves one document by filling a MoveKind with the document versions of the shared move steps and
 * handing it to execute_move and undo_move. The table supplies the path resolver, the listing and
 * regular-file refusals, the index rows to re-key, the undo record writer and the error texts.
 * execute decodes the input, leaves the move to execute_move and builds the output from the
 * returned destination. Preview resolves both paths and refuses an unlisted destination, but tests
 * neither the source's nor the destination's existence.
 */
#include "ops/docs/doc_move.h"

#include <utility>
#include <vector>

#include "fs/path_text.h"
#include "fs/paths.h"
#include "fs/regular_file.h"
#include "json/schema.h"
#include "ops/context.h"
#include "ops/docs/doc_files.h"
#include "ops/docs/move_flow.h"

namespace vostrel::ops::docs {

namespace {

namespace stdfs = std::filesystem;
using json::Kind;

// is_file follows links, so a link that leads to a regular file passes this test.
Status refuse_non_document(const stdfs::path& path) {
  if (!is_file(path)) return fail(fs::not_a_regular_file(path));
  return {};
}

// A document's index rows are its own.
Result<std::vector<stdfs::path>> the_document(const stdfs::path&, const stdfs::path& path) {
  // Returns just the document's own path, so re-keying touches only this document's rows; the
  // first argument is ignored.
  return std::vector<stdfs::path>{path};
}

// Wraps the two path texts in an UndoDocMove; undo reads the same record back and passes from_path
// and to_path to undo_move.
Result<std::string> undo_record(std::string from, std::string to) {
  return write_undo_record(UndoDocMove{std::move(from), std::move(to)});
}

// A constexpr table of function pointers and literal texts, fixed at compile time and shared by
// execute and undo.
constexpr MoveKind kDocument{
    .op_name = "doc.move",
    .resolve = fs::paths::doc_file_path,
    .refuse_unlisted = refuse_unlisted_document,
    .refuse_other_kind = refuse_non_document,
    .documents = the_document,
    .undo_record = undo_record,
    .source_missing = "source doc not found",
    .destination_taken = "destination already exists: ",
};

}  // namespace

const json::BoundRecord<DocMoveInput>& bound_record(std::type_identity<DocMoveInput>) {
  static const auto r = json::BoundRecord<DocMoveInput>("DocMoveInput")
                            .field("from_rel", &DocMoveInput::from_rel, Kind::string())
                            .field("to_rel", &DocMoveInput::to_rel, Kind::string());
  return r;
}

const json::BoundRecord<DocMoveOutput>& bound_record(std::type_identity<DocMoveOutput>) {
  static const auto r = json::BoundRecord<DocMoveOutput>("DocMoveOutput")
                            .field("from_rel", &DocMoveOutput::from_rel, Kind::string())
                            .field("to_rel", &DocMoveOutput::to_rel, Kind::string())
                            .field("path", &DocMoveOutput::path, Kind::string());
  return r;
}

const json::BoundRecord<UndoDocMove>& bound_record(std::type_identity<UndoDocMove>) {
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

Result<nlohmann::json> DocMoveOp::execute(const context::OperationContext& ctx, nlohmann::json input,
                                          AuditWriter& audit) const {
  auto in = json::decode_input<DocMoveInput>(input);
  if (!in) return fail(in.error());
  auto moved = execute_move(ctx, kDocument, input, in->from_rel, in->to_rel, audit);
  if (!moved) return fail(moved.error());
  // from_rel and to_rel echo the input; path is the destination's absolute text, taken from the
  // result of execute_move.
  return json::encode(DocMoveOutput{in->from_rel, in->to_rel, fs::path_text(moved->to)});
}

Result<preview::OperationPreview> DocMoveOp::preview(const context::OperationContext& ctx,
                                                     nlohmann::json input) const {
  auto in = json::decode_input<DocMoveInput>(input);
  if (!in) return fail(in.error());
  auto from = fs::paths::doc_file_path(ctx.project.root, in->from_rel);
  if (!from) return fail(from.error());
  auto to = fs::paths::doc_file_path(ctx.project.root, in->to_rel);
  if (!to) return fail(to.error());
  if (auto refused = refuse_unlisted_document(ctx.project.root, *to, in->to_rel); !refused) {
    return fail(refused.error());
  }
  preview::OperationPreview out;
  // Two changes, a delete at the source followed by a create at the destination, neither carrying
  // text.
  out.changes.push_back({fs::path_text(*from), preview::PreviewKind::Delete, std::nullopt, std::nullopt});
  out.changes.push_back({fs::path_text(*to), preview::PreviewKind::Create, std::nullopt, std::nullopt});
  return out;
}

Status DocMoveOp::undo(const context::OperationContext& ctx, std::string_view undo_data) const {
  auto record = read_undo<UndoDocMove>(undo_data);
  if (!record) return fail(record.error());
  // undo_move receives the recorded paths with the same document table that execute used.
  return undo_move(ctx, kDocument, record->from_path, record->to_path);
}

}  // namespace vostrel::ops::docs
