/*
 * Implements "comment.update" by loading the sidecar with its raw text, finding the first comment
 * with the given id, replacing its body, stamping updated_at and committing the list through
 * commit_comments. commit_comments writes the sidecar and records the audit entry with the text
 * from before. Undo is the shared apply_comment_undo.
 */
#include "ops/tasks/comment_update.h"

#include "json/schema.h"
#include "ops/tasks/comment_common.h"
#include "timestamp/timestamp.h"

namespace vostrel::ops::tasks {

const json::BoundRecord<CommentUpdateInput>& bound_record(std::type_identity<CommentUpdateInput>) {
  static const auto r = json::BoundRecord<CommentUpdateInput>("CommentUpdateInput")
                            .field("task_id", &CommentUpdateInput::task_id, json::Kind::string())
                            .field("comment_id", &CommentUpdateInput::comment_id, json::Kind::uuid())
                            .field("body", &CommentUpdateInput::body, json::Kind::string());
  return r;
}

nlohmann::json CommentUpdateOp::input_schema() const {
  return json::schema_document(json::record_of<CommentUpdateInput>());
}

Result<nlohmann::json> CommentUpdateOp::execute(const context::OperationContext& ctx, nlohmann::json input,
                                                AuditWriter& audit) const {
  auto in = json::decode_input<CommentUpdateInput>(input);
  if (!in) return fail(in.error());
  auto sidecar = load_sidecar(ctx, in->task_id);
  if (!sidecar) return fail(sidecar.error());
  // The pointer refers into the sidecar's own vector, so the edits below change what
  // commit_comments writes. A missing id fails here, with nothing written.
  auto comment = find_comment(sidecar->comments, in->comment_id);
  if (!comment) return fail(comment.error());
  (*comment)->body = in->body;
  (*comment)->updated_at = timestamp::now();
  // updated_at is set on every successful update, even when the new body equals the old.
  if (auto committed = commit_comments(ctx, name(), input, *sidecar, audit); !committed) {
    return fail(committed.error());
  }
  return nlohmann::json{{"comment_id", uuid::to_string(in->comment_id)}, {"task_id", in->task_id}};
}

Status CommentUpdateOp::undo(const context::OperationContext& ctx, std::string_view undo_data) const {
  return apply_comment_undo(ctx, undo_data);
}

}  // namespace vostrel::ops::tasks
