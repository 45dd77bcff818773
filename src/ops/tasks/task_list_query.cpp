/*
 * Holds the two steps the epic and sprint lists share. query_task_ids reads member ids from the
 * index while holding its lock. hydrate_task_rows then finds and reads each task's file. The lock
 * must be released before hydration, because locate_task takes the index lock again for each id.
 */
#include "ops/tasks/task_list_query.h"

#include "fs/path_text.h"
#include "fs/store.h"
#include "ops/context.h"
#include "ops/task_json.h"
#include "ops/tasks/task_location.h"

namespace vostrel::ops::tasks {

Result<std::vector<parser::id::EntityId>> query_task_ids(const index::indexer::Indexer& indexer,
                                                         index::task_queries::GroupColumn column,
                                                         std::string_view value,
                                                         const std::optional<std::string>& status) {
  // The connection guard is local, so the index lock ends when this function returns.
  auto conn = indexer.lock();
  if (!conn) return fail(VostrelError::internal("index mutex poisoned"));
  auto members = index::task_queries::GroupMembers::open(conn->db(), column, value, status);
  if (!members) {
    return fail(VostrelError::internal("prepare task query: " + members.error().text()));
  }

  std::vector<parser::id::EntityId> ids;
  // next() yields an error, an empty optional at the end of the rows, or one id text; any read
  // error abandons the whole list.
  for (;;) {
    auto member = members->next();
    if (!member) return fail(VostrelError::internal("read row: " + member.error().text()));
    if (!*member) break;
    // A row whose id text does not parse is skipped silently, so the result can be shorter than
    // the row count.
    if (auto id = parser::id::EntityId::parse(**member)) ids.push_back(std::move(*id));
  }
  return ids;
}

nlohmann::json hydrate_task_rows(const context::OperationContext& ctx,
                                 const std::vector<parser::id::EntityId>& ids) {
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& id : ids) {
    // A task file that is a link out of the folder is not read.
    auto path = locate_task(ctx, id);
    // A locate error, such as a refused link or another task's file, skips this task instead of
    // failing the list.
    if (!path) continue;
    auto file = fs::read_task(*path);
    if (!file) continue;
    nlohmann::json row = task_metadata_to_json(file->metadata);
    // The path is the located one, which can be a renamed or nested file from the index rather
    // than tasks/<id>.md.
    row["path"] = fs::path_text(*path);
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace vostrel::ops::tasks
