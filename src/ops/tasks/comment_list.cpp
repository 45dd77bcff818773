/*
 * Implements the read-only "comment.list" by decoding `task_id`, loading the sidecar without its
 * raw text and returning each comment serialized in the order the sidecar holds them. The audit
 * writer is never used.
 */
#include "ops/tasks/comment_list.h"

#include "json/schema.h"
#include "ops/tasks/comment_common.h"

namespace vostrel::ops::tasks {

const json::BoundRecord<CommentListInput>& bound_record(std::type_identity<CommentListInput>) {
  static const auto r = json::BoundRecord<CommentListInput>("CommentListInput")
                            .field("task_id", &CommentListInput::task_id, json::Kind::string());
  return r;
}

nlohmann::json CommentListOp::input_schema() const {
  return json::schema_document(json::record_of<CommentListInput>());
}

Result<nlohmann::json> CommentListOp::execute(const context::OperationContext& ctx, nlohmann::json input,
                                              AuditWriter&) const {
  auto in = json::decode_input<CommentListInput>(input);
  if (!in) return fail(in.error());
  // The raw text is skipped because nothing is written or recorded here.
  auto sidecar = load_sidecar(ctx, in->task_id, /*with_raw=*/false);
  if (!sidecar) return fail(sidecar.error());
  // The result starts as an empty array, so a task with no comments yields [] rather than null.
  nlohmann::json out = nlohmann::json::array();
  for (const auto& comment : sidecar->comments) out.push_back(comment.serialize());
  return out;
}

}  // namespace vostrel::ops::tasks
