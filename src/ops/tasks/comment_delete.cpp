/*
 * Implements "comment.delete" by loading the sidecar with its raw text, erasing every comment
 * whose id matches and committing the remaining list through commit_comments. commit_comments
 * writes the sidecar and records the audit entry with the text from before. Undo is the shared
 * apply_comment_undo.
 */
#include "ops/tasks/comment_delete.h"

#include "json/schema.h"
#include "ops/tasks/comment_common.h"

namespace vostrel::ops::tasks {

const json::BoundRecord<CommentDeleteInput>& bound_record(std::type_identity<CommentDeleteInput>) {
  static const auto r = json::BoundRecord<CommentDeleteInput>("CommentDeleteInput")
                            .field("task_id", &CommentDeleteInput::task_id, json::Kind::string())
                            .field("comment_id", &CommentDeleteInput::comment_id, json::Kind::uuid());
  return r;
}

nlohmann::json CommentDeleteOp::input_schema() const {
  return json::schema_document(json::record_of<CommentDeleteInput>());
}

Result<nlohmann::json> CommentDeleteOp::execute(const context::OperationContext& ctx, nlohmann::json input,
                                                AuditWriter& audit) const {
  auto in = json::decode_input<CommentDeleteInput>(input);
  if (!in) return fail(in.error());
  auto sidecar = load_sidecar(ctx, in->task_id);
  if (!sidecar) return fail(sidecar.error());
  // erase_if keeps the others in their relative order and returns the number removed. For example,
  // two comments sharing the id give `removed` 2, and a list of one gives an empty list.
  const auto removed =
      std::erase_if(sidecar->comments, [&](const comments::Comment& c) { return c.id == in->comment_id; });
  // When nothing matched, the operation fails before the commit, so neither the sidecar nor the
  // audit log changes.
  if (removed == 0) return fail(comment_not_found(in->comment_id));
  if (auto committed = commit_comments(ctx, name(), input, *sidecar, audit); !committed) {
    return fail(committed.error());
  }
  return nlohmann::json{{"comment_id", uuid::to_string(in->comment_id)}, {"task_id", in->task_id}};
}

Status CommentDeleteOp::undo(const context::OperationContext& ctx, std::string_view undo_data) const {
  return apply_comment_undo(ctx, undo_data);
}

}  // namespace vostrel::ops::tasks
