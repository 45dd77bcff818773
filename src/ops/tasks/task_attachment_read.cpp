/*
 * Serves the read-only attachment lookup. It decodes the input, checks the task id and the
 * attachment id, and loads the task strictly. It then finds the matching attachment record and
 * returns that record's metadata together with the stored bytes encoded as Base64. Each step
 * returns on the first failure, so nothing under the attachments folder is read until both the
 * task and the record are known.
 */
#include "ops/tasks/task_attachment_read.h"

#include "base64/base64.h"
#include "fs/attachments.h"
#include "json/schema.h"
#include "ops/tasks/attachment_common.h"
#include "ops/tasks/task_file.h"

namespace vostrel::ops::tasks {

const json::BoundRecord<TaskAttachmentReadInput>& bound_record(std::type_identity<TaskAttachmentReadInput>) {
  using R = TaskAttachmentReadInput;
  static const auto r = json::BoundRecord<R>("TaskAttachmentReadInput")
                            .field("task_id", &R::task_id, json::Kind::string())
                            .field("attachment_id", &R::attachment_id, json::Kind::string());
  return r;
}

nlohmann::json TaskAttachmentReadOp::input_schema() const {
  return json::schema_document(json::record_of<TaskAttachmentReadInput>());
}

Result<nlohmann::json> TaskAttachmentReadOp::execute(const context::OperationContext& ctx,
                                                     nlohmann::json input, AuditWriter&) const {
  auto in = json::decode_input<TaskAttachmentReadInput>(input);
  if (!in) return fail(in.error());
  auto id = parser::id::EntityId::parse(in->task_id);
  if (!id) return fail(id.error());
  // Both ids are parsed before the task is loaded, so a malformed attachment id fails without
  // reading any file.
  auto attachment_id = parse_attachment_id(in->attachment_id);
  if (!attachment_id) return fail(attachment_id.error());
  auto task = load_task_file(ctx, *id);
  if (!task) return fail(task.error());
  auto found = find_attachment(task->file.metadata.attachments, *attachment_id, *id);
  if (!found) return fail(found.error());
  const parser::task::Attachment& record = **found;
  // The stored file is located through the record's own rel_path, resolved against the project
  // root, rather than rebuilt from the id and file name.
  auto bytes = fs::attachments::read_attachment_by_rel(ctx.project.root, record.rel_path);
  if (!bytes) return fail(bytes.error());
  // size_bytes is the value kept in the record, not the length of the bytes just read, and
  // attachment_id echoes the caller's text as given; a missing content_type becomes JSON null.
  return nlohmann::json{
      {"attachment_id", in->attachment_id},
      {"content_base64", base64::encode(*bytes)},
      {"content_type", record.content_type ? nlohmann::json(*record.content_type) : nlohmann::json()},
      {"filename", record.filename},
      {"size_bytes", record.size_bytes},
      {"task_id", in->task_id}};
}

}  // namespace vostrel::ops::tasks
