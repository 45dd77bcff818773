// What the comment operations share: reading a task's comment sidecar, the
// audit entry and undo record of a change, and the one undo.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "comments/comment.h"
#include "error/error.h"
#include "json/bound_record.h"
#include "ops/audit_writer.h"
#include "ops/context.h"
#include "parser/id.h"
#include "uuid/uuid.h"

namespace vostrel::ops::tasks {

// The undo record of a comment change: the sidecar's path text and its whole
// text before the change, absent when there was no sidecar.
struct UndoComment {
  std::string path;
  std::optional<std::string> before;
  bool operator==(const UndoComment&) const = default;
};
const json::BoundRecord<UndoComment>& bound_record(std::type_identity<UndoComment>);

// {"path":"...","before":"..." or null}, compact, members in that order.
std::string write_undo_comment(const UndoComment& record);

// A task's comment thread as read.
struct Sidecar {
  parser::id::EntityId task;
  std::optional<std::string> raw;  // the file's bytes; absent without a sidecar
  std::vector<comments::Comment> comments;
};

// Checks `task_id` (INTERNAL "invalid id: ..."), keeps the sidecar path
// inside the project, then reads the raw bytes and the comments. The sidecar
// must be valid UTF-8 (its rewrite must not lose bytes). Errors: FS naming
// the sidecar; PARSE "line N: ..." for a line that is not a comment.
// `with_raw` false skips the raw read (listing).
Result<Sidecar> load_sidecar(const context::OperationContext& ctx, std::string_view task_id,
                             bool with_raw = true);

// The first comment with `id`, or INTERNAL "comment {id} not found".
Result<comments::Comment*> find_comment(std::vector<comments::Comment>& list, const uuid::Uuid& id);

// INTERNAL "comment {id} not found" (lower-case hyphenated id).
VostrelError comment_not_found(const uuid::Uuid& id);

// Replaces the sidecar with `sidecar.comments` (creating the comments folder)
// and hands `audit` one entry named `op_name` with the undo record of the
// text before. Errors: the write's FS error (old sidecar kept), the writer's.
Status commit_comments(const context::OperationContext& ctx, std::string_view op_name,
                       const nlohmann::json& input, const Sidecar& sidecar, AuditWriter& audit);

// Restores the sidecar from an UndoComment: writes `before` back, or removes
// the file when `before` is null (nothing to do when it is gone). The path
// must lie in the project's comments folder.
Status apply_comment_undo(const context::OperationContext& ctx, std::string_view undo_data);

}  // namespace vostrel::ops::tasks
