/*
 * Holds the helpers the comment operations share. load_sidecar reads a task's sidecar, with its
 * raw text optional, into a Sidecar, and the operation then edits the comment vector.
 * commit_comments writes the vector back and records one audit entry whose undo record carries
 * `sidecar.raw`. apply_comment_undo replays that record. A mutation must therefore load the
 * sidecar with its raw text: without it, `before` is null and undo would remove the sidecar
 * instead of restoring it.
 */
#include "ops/tasks/comment_common.h"

#include <sys/stat.h>

#include "comments/sidecar.h"
#include "fs/atomic.h"
#include "fs/folder.h"
#include "fs/path_text.h"
#include "fs/paths.h"
#include "fs/remove.h"
#include "ops/audit.h"
#include "ops/params_hash.h"
#include "ops/undo_guard.h"
#include "ops/undo_records.h"

namespace vostrel::ops::tasks {

namespace {

// This is the fixed place of every sidecar; undo writes or removes only inside it.
std::filesystem::path comments_folder(const std::filesystem::path& root) {
  return root / ".vostrel" / "comments";
}

}  // namespace

const json::BoundRecord<UndoComment>& bound_record(std::type_identity<UndoComment>) {
  static const auto r = json::BoundRecord<UndoComment>("UndoComment")
                            .field("path", &UndoComment::path, json::Kind::string())
                            .field("before", &UndoComment::before, json::Kind::optional(json::Kind::string()),
                                   json::Default(nullptr));
  return r;
}

std::string write_undo_comment(const UndoComment& record) {
  nlohmann::ordered_json out;
  out["path"] = record.path;
  // Absent `before` is written as JSON null, not left out, so the record always has both members,
  // in this order.
  out["before"] = record.before ? nlohmann::ordered_json(*record.before) : nlohmann::ordered_json();
  // The indent -1 gives compact output. ensure_ascii false keeps non-ASCII text as it is, and the
  // replace handler substitutes invalid UTF-8 instead of throwing.
  return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Result<Sidecar> load_sidecar(const context::OperationContext& ctx, std::string_view task_id, bool with_raw) {
  auto id = parser::id::EntityId::parse(task_id);
  if (!id) return fail(id.error());
  const auto& root = ctx.project.root;
  // `raw` stays absent when `with_raw` is false, which is why only read-only callers should pass
  // false.
  Sidecar sidecar{*id, std::nullopt, {}};
  if (with_raw) {
    auto raw = comments::read_raw(root, *id);
    if (!raw) return fail(raw.error());
    sidecar.raw = std::move(*raw);
  }
  auto list = comments::read_all(root, *id);
  if (!list) return fail(list.error());
  sidecar.comments = std::move(*list);
  return sidecar;
}

VostrelError comment_not_found(const uuid::Uuid& id) {
  return VostrelError::internal("comment " + uuid::to_string(id) + " not found");
}

// This is a linear scan that returns the first match. The pointer points into `list` and stays
// valid only while the vector is not resized.
Result<comments::Comment*> find_comment(std::vector<comments::Comment>& list, const uuid::Uuid& id) {
  for (auto& comment : list) {
    if (comment.id == id) return &comment;
  }
  return fail(comment_not_found(id));
}

Status commit_comments(const context::OperationContext& ctx, std::string_view op_name,
                       const nlohmann::json& input, const Sidecar& sidecar, AuditWriter& audit) {
  // The write comes first; if it fails, the function returns before anything is handed to the
  // audit writer.
  auto written = comments::write_all(ctx.project.root, sidecar.task, sidecar.comments);
  if (!written) return fail(written.error());
  // The raw bytes were read as valid UTF-8 together with the comments, so
  // they go into the record unchanged.
  std::string path_text = fs::path_text(*written);
  // `sidecar.raw` is the text read before the operation edited the comments, so the undo record
  // holds the state before the change.
  auto undo = write_undo_comment(UndoComment{path_text, sidecar.raw});
  auto entry = audit::AuditEntry::make(std::string(op_name), ctx.actor, audit::params_hash(input),
                                       {path_text}, std::move(undo));
  return audit.record(std::move(entry));
}

Status apply_comment_undo(const context::OperationContext& ctx, std::string_view undo_data) {
  auto record = read_undo<UndoComment>(undo_data);
  if (!record) return fail(record.error());
  const auto& root = ctx.project.root;
  // This first check keeps the recorded path inside the project root.
  auto inside_root = guard_undo_path(root, UndoFolder::None, record->path);
  if (!inside_root) return fail(inside_root.error());
  const auto folder = comments_folder(root);
  // Restoring needs the folder to exist, so it is recreated first.
  if (record->before) {
    // The folder may have gone with the sidecar; it is a fixed path of the project.
    if (auto made = fs::create_folder(folder); !made) return fail(made.error());
  } else {
    // A sidecar already gone is undone, whether or not its folder went too.
    struct stat info {};
    // lstat looks at the path without following a link. When nothing stands there, the undo is
    // already done and returns success.
    if (::lstat(inside_root->c_str(), &info) != 0) return {};
  }
  // The path must also lie within the comments folder, not merely within the project.
  auto path = fs::paths::validate_within_root(folder, *inside_root);
  if (!path) return fail(path.error());
  if (record->before) return fs::atomic::atomic_write(*path, *record->before);
  // A null `before` means the change created the sidecar, so undoing it removes the file.
  return fs::remove_if_present(*path, record->path);
}

}  // namespace vostrel::ops::tasks
