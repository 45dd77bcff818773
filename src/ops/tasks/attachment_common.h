// What the attachment operations share: their undo records, the Base64 and
// id checks with their texts, finding a record, and the guarded undo paths.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "json/bound_record.h"
#include "ops/context.h"
#include "parser/id.h"
#include "parser/task.h"
#include "uuid/uuid.h"

namespace vostrel::ops::tasks {

// The undo record of "task.attachment.add".
struct UndoAttachmentAdd {
  std::string task_path;
  std::string task_before;
  std::string attachment_abs_path;
  bool operator==(const UndoAttachmentAdd&) const = default;
};
const json::BoundRecord<UndoAttachmentAdd>& bound_record(std::type_identity<UndoAttachmentAdd>);

// The undo record of "task.attachment.remove": the removed file's bytes in
// padded Base64, absent when no file was there.
struct UndoAttachmentRemove {
  std::string task_path;
  std::string task_before;
  std::string attachment_abs_path;
  std::optional<std::string> attachment_bytes_b64;
  bool operator==(const UndoAttachmentRemove&) const = default;
};
const json::BoundRecord<UndoAttachmentRemove>& bound_record(std::type_identity<UndoAttachmentRemove>);

// Compact JSON with the members in the order declared above.
std::string write_undo_attachment(const UndoAttachmentAdd& record);
std::string write_undo_attachment(const UndoAttachmentRemove& record);

// Strict standard Base64 (canonical padding, no white space, zero unused
// bits). On failure the INTERNAL error `prefix` followed by the first fault:
// "Invalid symbol {byte}, offset {i}.", "Invalid input length: {n}",
// "Invalid last symbol {byte}, offset {i}." or "Invalid padding".
Result<std::string> decode_base64(std::string_view text, std::string_view prefix);

// Any standard UUID text form; INTERNAL "invalid attachment id: {reason}".
Result<uuid::Uuid> parse_attachment_id(std::string_view text);

// The first record with `id`; INTERNAL "attachment {id} not found on task
// {task}" when there is none.
Result<std::vector<parser::task::Attachment>::iterator> find_attachment(
    std::vector<parser::task::Attachment>& list, const uuid::Uuid& id, const parser::id::EntityId& task);

// An undo record's task path, confined to the tasks folder.
Result<std::filesystem::path> guard_task_undo_path(const context::OperationContext& ctx,
                                                   std::string_view path);

// An undo record's stored-file path, confined to the project's attachments
// folder. `create_folder`: create that folder first (a restore must be able
// to write into it); otherwise a missing folder leaves nothing to confine,
// and a path to nothing at all is returned as it is.
Result<std::filesystem::path> guard_attachment_undo_path(const context::OperationContext& ctx,
                                                         std::string_view path, bool create_folder);

// Writes `before` to the guarded task path and re-indexes it.
Status restore_task_text(const context::OperationContext& ctx, const std::filesystem::path& path,
                         std::string_view before);

}  // namespace vostrel::ops::tasks
