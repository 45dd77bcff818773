/*
 * Implements "task.list_by_epic". execute decodes the epic name and the optional status, asks the
 * index for the member ids through query_task_ids, and turns them into rows read from each task's
 * file through hydrate_task_rows. The index decides which tasks belong and in what order.
 */
#include "ops/tasks/task_list_by_epic.h"

#include "json/schema.h"
#include "ops/context.h"
#include "ops/tasks/task_list_query.h"

namespace vostrel::ops::tasks {

const json::BoundRecord<TaskListByEpicInput>& bound_record(std::type_identity<TaskListByEpicInput>) {
  using I = TaskListByEpicInput;
  // Function-local static: the record is built once, on the first call, and every later call
  // returns that same object.
  static const auto r =
      json::BoundRecord<I>("TaskListByEpicInput")
          .field("epic_name", &I::epic_name, json::Kind::string(),
                 "Epic name (matches `tasks.epic` frontmatter mirror in the index).")
          .field("status", &I::status, json::Kind::optional(json::Kind::string()), json::Default(nullptr),
                 "Optional status filter (`todo|in-progress|done|blocked`).");
  return r;
}

nlohmann::json TaskListByEpicOp::input_schema() const {
  return json::schema_document(json::record_of<TaskListByEpicInput>());
}

Result<nlohmann::json> TaskListByEpicOp::execute(const context::OperationContext& ctx, nlohmann::json input,
                                                 AuditWriter& /*audit*/) const {
  auto decoded = json::decode_input<TaskListByEpicInput>(input);
  if (!decoded) return fail(decoded.error());
  auto ids = query_task_ids(ctx.indexer, index::task_queries::GroupColumn::Epic, decoded->epic_name,
                            decoded->status);
  // Only the index query can fail here; hydrate_task_rows never fails, so its result is returned
  // directly.
  if (!ids) return fail(ids.error());
  return hydrate_task_rows(ctx, *ids);
}

}  // namespace vostrel::ops::tasks
