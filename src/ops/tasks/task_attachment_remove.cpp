/*
 * Removes one attachment from a task and keeps enough to undo it. It validates both ids, loads the
 * task strictly and drops the first matching record from the parsed front matter. It then copies
 * the stored file's bytes when they fit the read bound, rewrites the task, unlinks the file and
 * records an audit entry. The entry's undo data holds the task's earlier text and the copied
 * bytes. Undo confines both paths, restores the task text first, and writes the file back only
 * when bytes were kept.
 */
#include "ops/tasks/task_attachment_remove.h"

#include <sys/stat.h>

#include <system_error>

#include "base64/base64.h"
#include "fs/atomic.h"
#include "fs/attachments.h"
#include "fs/env.h"
#include "fs/folder.h"
#include "fs/path_text.h"
#include "fs/read.h"
#include "json/schema.h"
#include "ops/audit.h"
#include "ops/params_hash.h"
#include "ops/tasks/attachment_common.h"
#include "ops/undo_records.h"

namespace vostrel::ops::tasks {

// Both fields are plain strings at decoding; their formats are checked in execute.
const json::BoundRecord<TaskAttachmentRemoveInput>& bound_record(
    std::type_identity<TaskAttachmentRemoveInput>) {
  using R = TaskAttachmentRemoveInput;
  static const auto r = json::BoundRecord<R>("TaskAttachmentRemoveInput")
                            .field("task_id", &R::task_id, json::Kind::string())
                            .field("attachment_id", &R::attachment_id, json::Kind::string());
  return r;
}

nlohmann::json TaskAttachmentRemoveOp::input_schema() const {
  return json::schema_document(json::record_of<TaskAttachmentRemoveInput>());
}

Result<nlohmann::json> TaskAttachmentRemoveOp::execute(const context::OperationContext& ctx,
                                                       nlohmann::json input, AuditWriter& audit) const {
  auto in = json::decode_input<TaskAttachmentRemoveInput>(input);
  if (!in) return fail(in.error());
  auto id = parser::id::EntityId::parse(in->task_id);
  if (!id) return fail(id.error());
  auto attachment_id = parse_attachment_id(in->attachment_id);
  if (!attachment_id) return fail(attachment_id.error());
  const auto& root = ctx.project.root;
  auto task = load_task_file(ctx, *id);
  if (!task) return fail(task.error());
  auto& list = task->file.metadata.attachments;
  auto found = find_attachment(list, *attachment_id, *id);
  if (!found) return fail(found.error());
  // The record is copied before erase because erase invalidates `found`, and the record's id and
  // file name are still needed to locate the stored file.
  const parser::task::Attachment record = **found;
  list.erase(*found);

  // The path is rebuilt from the record's id and file name, not taken from its rel_path.
  auto stored = fs::attachments::attachment_path(root, *id, record.id, record.filename);
  if (!stored) return fail(stored.error());
  // A stored file over the read bound is removed without a copy: it could
  // neither be kept nor written back, and must not block its own removal.
  std::optional<std::string> kept;
  bool present = false;
  struct stat info {};
  // lstat does not follow a symbolic link, so a link at the path counts as present and the unlink
  // below removes the link itself. A missing path leaves present false and kept empty, so removing
  // an already-gone file succeeds.
  if (::lstat(stored->c_str(), &info) == 0) {
    present = true;
    auto bytes = fs::read::read_file(*stored, fs::read::kMarkdownLimit);
    // Only file_too_large is tolerated: kept stays empty and the file is later deleted without a
    // copy. Any other read error returns before the task is rewritten.
    if (!bytes && bytes.error().os_error() != std::errc::file_too_large) return fail(bytes.error());
    if (bytes) kept = base64::encode(*bytes);
  }
  // The task stops naming the file before the file goes, so a failure in
  // between never leaves a task naming a file that is gone; and the file's
  // bytes never go while the operation can still fail without an undo
  // record.
  auto written = rewrite_task_file(ctx, *task);
  if (!written) return fail(written.error());
  if (present) {
    if (auto removed = fs::env::current().unlink(*stored); !removed) {
      (void)restore_task_text(ctx, *written, task->before);
      return fail(removed.error());
    }
  }

  const std::string task_text = fs::path_text(*written);
  const std::string stored_text = fs::path_text(*stored);
  auto undo =
      write_undo_attachment(UndoAttachmentRemove{task_text, task->before, stored_text, std::move(kept)});
  auto entry = audit::AuditEntry::make(std::string(name()), ctx.actor, audit::params_hash(input),
                                       {task_text, stored_text}, std::move(undo));
  if (auto recorded = audit.record(std::move(entry)); !recorded) return fail(recorded.error());
  return nlohmann::json{{"attachment_id", in->attachment_id}, {"task_id", in->task_id}};
}

Status TaskAttachmentRemoveOp::undo(const context::OperationContext& ctx, std::string_view undo_data) const {
  auto record = read_undo<UndoAttachmentRemove>(undo_data);
  if (!record) return fail(record.error());
  auto task_path = guard_task_undo_path(ctx, record->task_path);
  if (!task_path) return fail(task_path.error());
  const bool restore_file = record->attachment_bytes_b64.has_value();
  // The attachment path is confined before anything is written, so a path outside the attachments
  // folder fails the undo before the task text changes.
  auto stored = guard_attachment_undo_path(ctx, record->attachment_abs_path, restore_file);
  if (!stored) return fail(stored.error());
  if (auto restored = restore_task_text(ctx, *task_path, record->task_before); !restored) {
    return restored;
  }
  // Without kept bytes, the task text is the whole undo.
  if (!restore_file) return {};
  auto bytes = decode_base64(*record->attachment_bytes_b64, "invalid base64 in undo: ");
  if (!bytes) return fail(bytes.error());
  // The parent folder is created before the atomic write, which replaces any file already at that
  // path.
  if (auto made = fs::create_folder(stored->parent_path()); !made) return fail(made.error());
  return fs::atomic::atomic_write(*stored, *bytes);
}

}  // namespace vostrel::ops::tasks
