/*
 * Implements the read-only "task.activity". It loads the task file, so the task must exist, and
 * builds its field history from the parsed metadata and the file's path. It then loads the
 * comments without raw text, gives both to activity::Feed and returns one page, newest first.
 */
#include "ops/tasks/task_activity.h"

#include "json/schema.h"
#include "ops/activity.h"
#include "ops/history.h"
#include "ops/tasks/comment_common.h"
#include "ops/tasks/task_file.h"

namespace vostrel::ops::tasks {

const json::BoundRecord<TaskActivityInput>& bound_record(std::type_identity<TaskActivityInput>) {
  using R = TaskActivityInput;
  // limit and offset default to null; the Feed's paging turns that absence into values.
  static const auto r =
      json::BoundRecord<R>("TaskActivityInput")
          .field("task_id", &R::task_id, json::Kind::string())
          .field("limit", &R::limit, json::Kind::optional(json::Kind::usize()), json::Default(nullptr))
          .field("offset", &R::offset, json::Kind::optional(json::Kind::usize()), json::Default(nullptr));
  return r;
}

nlohmann::json TaskActivityOp::input_schema() const {
  return json::schema_document(json::record_of<TaskActivityInput>());
}

nlohmann::json TaskActivityOp::output_schema() const {
  return json::list_schema_document(activity::activity_item_type());
}

Result<nlohmann::json> TaskActivityOp::execute(const context::OperationContext& ctx, nlohmann::json input,
                                               AuditWriter&) const {
  auto in = json::decode_input<TaskActivityInput>(input);
  if (!in) return fail(in.error());
  auto id = parser::id::EntityId::parse(in->task_id);
  if (!id) return fail(id.error());
  // Unlike comment.list, this reads and parses the task file, so an unknown or unparsable task
  // fails here.
  auto task = load_task_file(ctx, *id);
  if (!task) return fail(task.error());
  // The metadata is moved into the history; the task is not used after this line.
  auto history = history::FieldHistory::load(ctx, std::move(task->file.metadata), task->path);
  if (!history) return fail(history.error());
  auto sidecar = load_sidecar(ctx, in->task_id, /*with_raw=*/false);
  if (!sidecar) return fail(sidecar.error());

  activity::Feed feed;
  feed.add_task(std::move(*history), std::move(sidecar->comments), std::nullopt);
  // Paging runs after sorting. For example, offset 5 with limit 10 skips the five newest items and
  // returns the next ten at most.
  return feed.newest_first_page(in->offset, in->limit);
}

}  // namespace vostrel::ops::tasks
