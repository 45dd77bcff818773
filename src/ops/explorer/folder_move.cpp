#include "ops/explorer/folder_move.h"

#include <vector>

#include "json/schema.h"
#include "ops/audit.h"
#include "ops/context.h"
#include "ops/explorer/explorer_common.h"
#include "ops/params_hash.h"

namespace vostrel::ops::explorer {

namespace {

namespace stdfs = std::filesystem;
using json::Kind;

struct Moved {
  std::vector<stdfs::path> old_paths;
  std::vector<stdfs::path> new_paths;
};

// Renames the folder `from` to the free path `to`, then moves its documents'
// index rows along.
Result<Moved> move_folder(const context::OperationContext& ctx, const stdfs::path& from,
                          const stdfs::path& to) {
  Moved moved;
  moved.old_paths = documents_under(ctx.project.root, from);
  if (auto created = create_parent_folders(to); !created) return fail(created.error());
  if (auto renamed = rename_with_retry(from, to); !renamed) return fail(renamed.error());
  moved.new_paths = documents_under(ctx.project.root, to);
  if (auto rekeyed = rekey_documents(ctx, moved.old_paths, moved.new_paths); !rekeyed) {
    return fail(rekeyed.error());
  }
  return moved;
}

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

Result<nlohmann::json> FolderMoveOp::execute(const context::OperationContext& ctx,
                                             nlohmann::json input, AuditWriter& audit) const {
  auto in = json::decode_input<FolderMoveInput>(input);
  if (!in) return fail(in.error());
  const stdfs::path& root = ctx.project.root;
  auto from = resolve_docs_path(root, in->from_rel);
  if (!from) return fail(from.error());
  auto to = resolve_docs_path(root, in->to_rel);
  if (!to) return fail(to.error());
  if (!path_exists(*from)) {
    return fail(VostrelError::fs_custom(*from, std::errc::no_such_file_or_directory,
                                        "source folder not found"));
  }
  if (auto kind = refuse_non_folder(*from); !kind) return fail(kind.error());
  if (path_exists(*to)) {
    return fail(VostrelError::internal("destination folder already exists: " + in->to_rel));
  }
  auto moved = move_folder(ctx, *from, *to);
  if (!moved) return fail(moved.error());

  std::vector<std::string> files_changed;
  for (const auto& path : moved->old_paths) files_changed.push_back(path_text(path));
  for (const auto& path : moved->new_paths) files_changed.push_back(path_text(path));
  auto undo = write_undo_record(UndoFolderMove{path_text(*from), path_text(*to)});
  if (!undo) return fail(undo.error());
  auto entry = audit::AuditEntry::make("folder.move", ctx.actor, audit::params_hash(input),
                                       std::move(files_changed), std::move(*undo));
  if (auto recorded = audit.record(std::move(entry)); !recorded) return fail(recorded.error());
  return json::encode(FolderMoveOutput{in->from_rel, in->to_rel, moved->new_paths.size()});
}

Result<preview::OperationPreview> FolderMoveOp::preview(const context::OperationContext& ctx,
                                                        nlohmann::json input) const {
  auto in = json::decode_input<FolderMoveInput>(input);
  if (!in) return fail(in.error());
  auto from = resolve_docs_path(ctx.project.root, in->from_rel);
  if (!from) return fail(from.error());
  if (auto kind = refuse_non_folder(*from); !kind) return fail(kind.error());
  preview::PreviewChange change;
  change.path = path_text(*from);
  change.kind = preview::PreviewKind::Update;
  change.before = in->from_rel;
  change.after = in->to_rel;
  return preview::OperationPreview{{std::move(change)}};
}

Status FolderMoveOp::undo(const context::OperationContext& ctx, std::string_view undo_data) const {
  auto record = read_undo<UndoFolderMove>(undo_data);
  if (!record) return fail(record.error());
  auto from = guard_docs_undo_path(ctx.project.root, record->from_abs);
  if (!from) return fail(from.error());
  auto to = guard_docs_undo_path(ctx.project.root, record->to_abs);
  if (!to) return fail(to.error());
  if (!path_exists(*to)) return {};
  if (auto kind = refuse_non_folder(*to); !kind) return fail(kind.error());
  auto moved = move_folder(ctx, *to, *from);
  if (!moved) return fail(moved.error());
  return {};
}

}  // namespace vostrel::ops::explorer
