#include "ops/explorer/folder_delete.h"

#include <system_error>

#include <fmt/format.h>

#include "fs/atomic.h"
#include "fs/folder.h"
#include "fs/path_text.h"
#include "fs/paths.h"
#include "fs/read.h"
#include "index/audit_log.h"
#include "json/schema.h"
#include "ops/audit.h"
#include "ops/context.h"
#include "ops/docs/doc_files.h"
#include "ops/params_hash.h"
#include "uuid/uuid.h"

namespace vostrel::ops::explorer {

namespace {

namespace stdfs = std::filesystem;
using json::Kind;

// Room kept in an audit row for the members other than the undo record and
// the changed-file list (identifier, names, hash, time).
constexpr std::uint64_t kAuditRowOverhead = 4096;

// The folder a deletion acts on, as execute and preview both check it:
// resolved, never the documents folder itself, whose removal would take
// every document with it, and nothing but a folder when something is there.
Result<stdfs::path> deletion_target(const stdfs::path& root, const std::string& rel) {
  auto folder = docs::resolve_docs_path(root, rel);
  if (!folder) return fail(folder.error());
  auto documents = docs::docs_folder(root);
  if (!documents) return fail(documents.error());
  if (*folder == *documents) return fail(VostrelError::internal("cannot delete the docs folder"));
  if (auto kind = docs::refuse_non_folder(*folder); !kind) return fail(kind.error());
  return folder;
}

// The length of `bytes` written as a JSON array of numbers, brackets left out.
std::uint64_t number_array_length(std::string_view bytes) {
  std::uint64_t length = bytes.empty() ? 0 : bytes.size() - 1;
  for (unsigned char byte : bytes) length += byte < 10 ? 1 : byte < 100 ? 2 : 3;
  return length;
}

// The largest row the audit log's database accepts.
Result<std::uint64_t> audit_row_limit(const context::OperationContext& ctx) {
  auto conn = ctx.indexer.lock();
  if (!conn) return fail(conn.error());
  return index::audit_log::max_row_bytes(conn->db());
}

VostrelError too_large(std::uint64_t size, std::uint64_t limit) {
  return VostrelError::internal(
      fmt::format("undo record too large for the audit log: {} bytes, limit {}", size, limit));
}

struct Capture {
  std::vector<stdfs::path> documents;
  std::vector<std::string> files_changed;
  std::string undo;  // the undo record's text
};

// Reads every document under `folder` and builds the undo record, refusing
// one the audit log could not hold. Changes nothing.
Result<Capture> capture(const context::OperationContext& ctx, const stdfs::path& folder) {
  auto limit = audit_row_limit(ctx);
  if (!limit) return fail(limit.error());
  auto documents = docs::documents_under(ctx.project.root, folder);
  if (!documents) return fail(documents.error());
  Capture out;
  out.documents = std::move(*documents);
  UndoFolderDelete record;
  record.abs_dir = fs::path_text(folder);
  // A running lower bound of the record's size stops reading early.
  std::uint64_t size = kAuditRowOverhead;
  for (const auto& path : out.documents) {
    auto bytes = fs::read::read_file(path, fs::read::kMarkdownLimit);
    if (!bytes) return fail(bytes.error());
    size += number_array_length(*bytes);
    if (size > *limit) return fail(too_large(size, *limit));
    CapturedDoc doc;
    doc.abs_path = fs::path_text(path);
    doc.bytes.assign(bytes->begin(), bytes->end());
    out.files_changed.push_back(doc.abs_path);
    record.docs.push_back(std::move(doc));
  }
  out.files_changed.push_back(record.abs_dir);
  auto undo = docs::write_undo_record(record);
  if (!undo) return fail(undo.error());
  size = kAuditRowOverhead + undo->size();
  for (const auto& text : out.files_changed) size += text.size() + 3;
  if (size > *limit) return fail(too_large(size, *limit));
  out.undo = std::move(*undo);
  return out;
}

// Renames `folder` aside, never replacing anything, to a fresh name in the
// project's trash folder, where it waits whole until the audit entry that
// keeps its documents is stored. One rename, so a crash leaves the folder
// either in place or whole in the trash. The trash and the folder holding it
// must be folders of the project's own, not links: through a link the
// documents would wait, and be deleted, outside the project. Errors: FS
// naming `.vostrel` or the trash folder when it is not itself a folder or
// cannot be made; FS naming `folder` with the rename's error (another file
// system included); nothing moved either way.
Result<stdfs::path> set_aside(const stdfs::path& root, const stdfs::path& folder) {
  const stdfs::path own = root / ".vostrel";
  const stdfs::path trash = own / "trash";
  for (const auto& level : {own, trash}) {
    if (auto real = fs::require_real_folder(level); !real) return fail(real.error());
  }
  stdfs::path aside = trash / fmt::format("{:016x}", uuid::random_u64());
  if (auto renamed = docs::rename_without_replacing(folder, aside); !renamed) {
    return fail(VostrelError::fs(folder, renamed.error().os_error()));
  }
  return aside;
}

}  // namespace

const json::BoundRecord<FolderDeleteInput>& bound_record(std::type_identity<FolderDeleteInput>) {
  static const auto r = json::BoundRecord<FolderDeleteInput>("FolderDeleteInput")
                            .field("rel_path", &FolderDeleteInput::rel_path, Kind::string());
  return r;
}

const json::BoundRecord<FolderDeleteOutput>& bound_record(std::type_identity<FolderDeleteOutput>) {
  static const auto r = json::BoundRecord<FolderDeleteOutput>("FolderDeleteOutput")
                            .field("rel_path", &FolderDeleteOutput::rel_path, Kind::string())
                            .field("deleted_count", &FolderDeleteOutput::deleted_count, Kind::usize());
  return r;
}

const json::BoundRecord<CapturedDoc>& bound_record(std::type_identity<CapturedDoc>) {
  static const auto r = json::BoundRecord<CapturedDoc>("CapturedDoc")
                            .field("abs_path", &CapturedDoc::abs_path, Kind::string())
                            .field("bytes", &CapturedDoc::bytes, Kind::list(Kind::u8()));
  return r;
}

const json::BoundRecord<UndoFolderDelete>& bound_record(std::type_identity<UndoFolderDelete>) {
  static const auto r =
      json::BoundRecord<UndoFolderDelete>("UndoFolderDelete")
          .field("abs_dir", &UndoFolderDelete::abs_dir, Kind::string())
          .field("docs", &UndoFolderDelete::docs, Kind::list(Kind::ref(json::record_of<CapturedDoc>())));
  return r;
}

nlohmann::json FolderDeleteOp::input_schema() const {
  return json::schema_document(json::record_of<FolderDeleteInput>());
}

nlohmann::json FolderDeleteOp::output_schema() const {
  return json::schema_document(json::record_of<FolderDeleteOutput>());
}

Result<nlohmann::json> FolderDeleteOp::execute(const context::OperationContext& ctx, nlohmann::json input,
                                               AuditWriter& audit) const {
  auto in = json::decode_input<FolderDeleteInput>(input);
  if (!in) return fail(in.error());
  auto folder = deletion_target(ctx.project.root, in->rel_path);
  if (!folder) return fail(folder.error());
  if (!docs::path_exists(*folder)) {
    return fail(VostrelError::fs_custom(*folder, std::errc::no_such_file_or_directory, "folder not found"));
  }
  auto captured = capture(ctx, *folder);
  if (!captured) return fail(captured.error());
  auto aside = set_aside(ctx.project.root, *folder);
  if (!aside) return fail(aside.error());

  // Without a stored audit entry nothing else keeps the documents, so a
  // failure puts the folder back (or, when even that fails, leaves it whole
  // in the trash).
  auto put_back = [&] { (void)docs::rename_without_replacing(*aside, *folder); };
  if (auto removed = docs::rekey_documents(ctx, captured->documents, {}); !removed) {
    put_back();
    return fail(removed.error());
  }
  const std::size_t count = captured->documents.size();
  auto entry = audit::AuditEntry::make("folder.delete", ctx.actor, audit::params_hash(input),
                                       std::move(captured->files_changed), std::move(captured->undo));
  if (auto recorded = audit.record(std::move(entry)); !recorded) {
    put_back();
    return fail(recorded.error());
  }
  audit.after_commit([aside = std::move(*aside)] { return fs::remove_tree(aside); });
  return json::encode(FolderDeleteOutput{in->rel_path, count});
}

Result<preview::OperationPreview> FolderDeleteOp::preview(const context::OperationContext& ctx,
                                                          nlohmann::json input) const {
  auto in = json::decode_input<FolderDeleteInput>(input);
  if (!in) return fail(in.error());
  auto folder = deletion_target(ctx.project.root, in->rel_path);
  if (!folder) return fail(folder.error());
  auto documents = docs::documents_under(ctx.project.root, *folder);
  if (!documents) return fail(documents.error());
  preview::OperationPreview out;
  for (const auto& path : *documents) {
    out.changes.push_back({fs::path_text(path), preview::PreviewKind::Delete, std::nullopt, std::nullopt});
  }
  return out;
}

Status FolderDeleteOp::undo(const context::OperationContext& ctx, std::string_view undo_data) const {
  auto record = read_undo<UndoFolderDelete>(undo_data);
  if (!record) return fail(record.error());
  const stdfs::path& root = ctx.project.root;
  auto folder = docs::guard_docs_undo_path(root, record->abs_dir);
  if (!folder) return fail(folder.error());
  std::vector<stdfs::path> targets;
  for (const auto& doc : record->docs) {
    auto path = docs::guard_docs_undo_path(root, doc.abs_path);
    if (!path) return fail(path.error());
    // Strictly inside: a document recorded as the folder itself is refused.
    if (*path == *folder || !fs::paths::is_within(*path, *folder)) {
      return fail(VostrelError::fs_custom(stdfs::path(doc.abs_path), std::errc::invalid_argument,
                                          "path escapes project root"));
    }
    targets.push_back(std::move(*path));
  }

  if (auto created = docs::create_docs_folder(root, *folder); !created) return fail(created.error());
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const auto& bytes = record->docs[i].bytes;
    if (auto created = docs::create_parent_folders(root, targets[i]); !created) {
      return fail(created.error());
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (auto written = fs::atomic::atomic_write(targets[i], text); !written) return written;
    if (auto indexed = docs::index_document(ctx, targets[i]); !indexed) return indexed;
  }
  return {};
}

}  // namespace vostrel::ops::explorer
