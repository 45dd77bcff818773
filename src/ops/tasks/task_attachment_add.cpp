/*
 * Implements adding an attachment. It decodes the base64 content, sanitizes the filename, loads
 * the task file and stores the bytes under a fresh v7 attachment id. It then appends an Attachment
 * record to the task's metadata and rewrites the task file. One audit entry lists both the task
 * file and the stored file, and its undo record holds the task's text from before. Undo restores
 * that text, then removes the stored file.
 */
#include "ops/tasks/task_attachment_add.h"

#include "fs/attachments.h"
#include "fs/path_text.h"
#include "fs/remove.h"
#include "json/schema.h"
#include "ops/audit.h"
#include "ops/params_hash.h"
#include "ops/tasks/attachment_common.h"
#include "ops/undo_records.h"
#include "timestamp/timestamp.h"

namespace vostrel::ops::tasks {

const json::BoundRecord<TaskAttachmentAddInput>& bound_record(std::type_identity<TaskAttachmentAddInput>) {
  using R = TaskAttachmentAddInput;
  // The content field carries a description string, which becomes part of the input schema.
  static const auto r = json::BoundRecord<R>("TaskAttachmentAddInput")
                            .field("task_id", &R::task_id, json::Kind::string())
                            .field("filename", &R::filename, json::Kind::string())
                            .field("content_base64", &R::content_base64, json::Kind::string(),
                                   "File contents, base64-standard-encoded. Transport choice is base64\n"
                                   "over JSON IPC so payloads stay terse.")
                            .field("content_type", &R::content_type,
                                   json::Kind::optional(json::Kind::string()), json::Default(nullptr));
  return r;
}

nlohmann::json TaskAttachmentAddOp::input_schema() const {
  return json::schema_document(json::record_of<TaskAttachmentAddInput>());
}

Result<nlohmann::json> TaskAttachmentAddOp::execute(const context::OperationContext& ctx,
                                                    nlohmann::json input, AuditWriter& audit) const {
  auto in = json::decode_input<TaskAttachmentAddInput>(input);
  if (!in) return fail(in.error());
  auto id = parser::id::EntityId::parse(in->task_id);
  if (!id) return fail(id.error());
  // Decoding and filename checks come before any file is read or written, so bad input leaves the
  // project unchanged.
  auto bytes = decode_base64(in->content_base64, "invalid base64 content: ");
  if (!bytes) return fail(bytes.error());
  auto filename = fs::attachments::sanitize_new_filename(in->filename);
  if (!filename) return fail(filename.error());
  const auto& root = ctx.project.root;
  // The task is loaded before the bytes are stored, so an unknown task fails with nothing stored.
  auto task = load_task_file(ctx, *id);
  if (!task) return fail(task.error());

  const uuid::Uuid attachment_id = uuid::new_v7();
  auto stored = fs::attachments::store_attachment_bytes(root, *id, attachment_id, *filename, *bytes);
  if (!stored) return fail(stored.error());
  // The size is the decoded byte count, not the base64 length. For example, "aGk=" stores 2 bytes
  // and records size 2. The relative path is built from the task id, the attachment id and the
  // sanitized filename.
  parser::task::Attachment record{
      attachment_id,   *filename,        fs::attachments::attachment_rel_path(*id, attachment_id, *filename),
      bytes->size(),   in->content_type, current_author(),
      timestamp::now()};
  task->file.metadata.attachments.push_back(record);
  auto written = rewrite_task_file(ctx, *task);
  if (!written) return fail(written.error());

  const std::string task_text = fs::path_text(*written);
  const std::string stored_text = fs::path_text(*stored);
  // `task->before` is the task file's text before this operation, so undo can put it back whole.
  auto undo = write_undo_attachment(UndoAttachmentAdd{task_text, task->before, stored_text});
  // Both the task file and the stored file are named as touched paths of the one entry.
  auto entry = audit::AuditEntry::make(std::string(name()), ctx.actor, audit::params_hash(input),
                                       {task_text, stored_text}, std::move(undo));
  if (auto recorded = audit.record(std::move(entry)); !recorded) return fail(recorded.error());
  // The attachment is returned through its JSON conversion, the same record that was appended to
  // the metadata.
  return nlohmann::json{{"attachment", record}, {"task_id", in->task_id}};
}

Status TaskAttachmentAddOp::undo(const context::OperationContext& ctx, std::string_view undo_data) const {
  auto record = read_undo<UndoAttachmentAdd>(undo_data);
  if (!record) return fail(record.error());
  // Both paths are checked before anything changes, so a bad record fails with nothing restored.
  // The attachment check is told not to create a folder.
  auto task_path = guard_task_undo_path(ctx, record->task_path);
  if (!task_path) return fail(task_path.error());
  auto stored = guard_attachment_undo_path(ctx, record->attachment_abs_path, /*create_folder=*/false);
  if (!stored) return fail(stored.error());
  // The task text is restored first; if that fails, its status is returned and the stored file
  // stays.
  if (auto restored = restore_task_text(ctx, *task_path, record->task_before); !restored) {
    return restored;
  }
  // The stored file goes last, once the task file no longer lists it.
  return fs::remove_if_present(*stored, record->attachment_abs_path);
}

}  // namespace vostrel::ops::tasks
