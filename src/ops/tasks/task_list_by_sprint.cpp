/*
 * Implements "task.list_by_sprint" the same way as the epic list. It decodes the sprint name and
 * optional status, queries the index by the Sprint column for the member ids, then reads each
 * task's file into a row. Membership and order come from the index; the row content comes from the
 * files.
 */
#include "ops/tasks/task_list_by_sprint.h"

#include "json/schema.h"
#include "ops/context.h"
#include "ops/tasks/task_list_query.h"

namespace vostrel::ops::tasks {

const json::BoundRecord<TaskListBySprintInput>& bound_record(std::type_identity<TaskListBySprintInput>) {
  using I = TaskListBySprintInput;
  // Built once on the first call and shared by every later call through the returned reference.
  static const auto r =
      json::BoundRecord<I>("TaskListBySprintInput")
          .field("sprint_name", &I::sprint_name, json::Kind::string(),
                 "Sprint name (matches `tasks.sprint` frontmatter mirror in the index).")
          .field("status", &I::status, json::Kind::optional(json::Kind::string()), json::Default(nullptr),
                 "Optional status filter (`todo|in-progress|done|blocked`).");
  return r;
}

nlohmann::json TaskListBySprintOp::input_schema() const {
  return json::schema_document(json::record_of<TaskListBySprintInput>());
}

Result<nlohmann::json> TaskListBySprintOp::execute(const context::OperationContext& ctx, nlohmann::json input,
                                                   AuditWriter& /*audit*/) const {
  auto decoded = json::decode_input<TaskListBySprintInput>(input);
  if (!decoded) return fail(decoded.error());
  auto ids = query_task_ids(ctx.indexer, index::task_queries::GroupColumn::Sprint, decoded->sprint_name,
                            decoded->status);
  if (!ids) return fail(ids.error());
  // Tasks whose file cannot be located or read are dropped from the array, not reported as errors.
  return hydrate_task_rows(ctx, *ids);
}

}  // namespace vostrel::ops::tasks
