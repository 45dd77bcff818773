/*
 * Implements "comment.add" by parsing the task id, checking that a task file exists for it,
 * loading the comment sidecar with its raw text, appending one new comment and committing the
 * whole list through commit_comments. commit_comments writes the sidecar and records the audit
 * entry whose undo record keeps the text from before. Undo goes to apply_comment_undo, which all
 * the comment operations share.
 */
#include "ops/tasks/comment_add.h"

#include <system_error>

#include "fs/store.h"
#include "json/schema.h"
#include "ops/tasks/comment_common.h"
#include "ops/tasks/task_location.h"
#include "timestamp/timestamp.h"

namespace vostrel::ops::tasks {

namespace {

// Fails as a read of task `id` fails when no file holds it, so a mistyped id
// is never reported as a saved comment.
Status require_task_file(const context::OperationContext& ctx, const parser::id::EntityId& id) {
  auto path = locate_task(ctx, id);
  if (!path) return fail(path.error());
  auto file = fs::read_task(*path);
  // Only a missing file fails the add. Any other read error, or a successful read, returns
  // success, so a task file that exists but cannot be read still takes comments.
  if (!file && file.error().os_error() == std::errc::no_such_file_or_directory) return fail(file.error());
  return {};
}

}  // namespace

const json::BoundRecord<CommentAddInput>& bound_record(std::type_identity<CommentAddInput>) {
  static const auto r = json::BoundRecord<CommentAddInput>("CommentAddInput")
                            .field("task_id", &CommentAddInput::task_id, json::Kind::string())
                            .field("body", &CommentAddInput::body, json::Kind::string())
                            .field("author", &CommentAddInput::author,
                                   json::Kind::optional(json::Kind::string()), json::Default(nullptr));
  return r;
}

nlohmann::json CommentAddOp::input_schema() const {
  return json::schema_document(json::record_of<CommentAddInput>());
}

Result<nlohmann::json> CommentAddOp::execute(const context::OperationContext& ctx, nlohmann::json input,
                                             AuditWriter& audit) const {
  auto in = json::decode_input<CommentAddInput>(input);
  if (!in) return fail(in.error());
  // The id is parsed here, although load_sidecar parses it again, because require_task_file needs
  // an EntityId before any sidecar is read.
  auto id = parser::id::EntityId::parse(in->task_id);
  if (!id) return fail(id.error());
  // This check runs before the sidecar is loaded or written, so a mistyped id fails with the
  // task's error and leaves no sidecar behind.
  if (auto held = require_task_file(ctx, *id); !held) return fail(held.error());
  auto sidecar = load_sidecar(ctx, in->task_id);
  if (!sidecar) return fail(sidecar.error());
  // The author comes from the input whenever it is present, an empty string included, and from
  // current_author() only when it is absent. The task field is the parsed id's text, and
  // updated_at starts absent.
  comments::Comment comment{uuid::new_v7(), sidecar->task.str(), in->author ? *in->author : current_author(),
                            in->body,       timestamp::now(),    std::nullopt};
  sidecar->comments.push_back(comment);
  if (auto committed = commit_comments(ctx, name(), input, *sidecar, audit); !committed) {
    return fail(committed.error());
  }
  // The output serializes the local comment, which matches the copy that was pushed and written.
  return nlohmann::json{{"comment", comment.serialize()}, {"task_id", in->task_id}};
}

Status CommentAddOp::undo(const context::OperationContext& ctx, std::string_view undo_data) const {
  return apply_comment_undo(ctx, undo_data);
}

}  // namespace vostrel::ops::tasks
