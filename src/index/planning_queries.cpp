/*
 * Runs read-only task queries for epics and sprints. The two counts share one helper that binds
 * text parameters in order and reads a single integer. The id listing steps its rows itself, so it
 * can stop at a limit and wrap each error as an internal one.
 */
#include "index/planning_queries.h"

namespace vostrel::index::planning_queries {

namespace {

// The single count of `sql` with its text parameters; 0 without a row.
Result<std::int64_t> count(sqlite::Database& db, std::string_view sql,
                           std::initializer_list<std::string_view> params) {
  auto stmt = db.prepare(sql);
  if (!stmt) return fail(stmt.error());
  // Parameters are numbered from 1, so {epic_name, status} bind to ?1 and ?2.
  int index = 1;
  for (std::string_view param : params) stmt->bind_text(index++, param);
  auto row = stmt->step();
  if (!row) return fail(row.error());
  if (!*row) return 0;
  return stmt->column_int64(0);
}

}  // namespace

Result<std::int64_t> count_tasks_naming(sqlite::Database& db, TaskKey key, std::string_view name) {
  // Only the column differs: any key other than Epic queries the sprint column.
  return count(db,
               key == TaskKey::Epic ? "SELECT COUNT(*) FROM tasks WHERE epic = ?1"
                                    : "SELECT COUNT(*) FROM tasks WHERE sprint = ?1",
               {name});
}

Result<std::int64_t> count_epic_tasks_with_status(sqlite::Database& db, std::string_view epic_name,
                                                  std::string_view status) {
  return count(db, "SELECT COUNT(*) FROM tasks WHERE epic = ?1 AND status = ?2", {epic_name, status});
}

Result<std::vector<parser::id::EntityId>> epic_task_ids(sqlite::Database& db, std::string_view epic_name,
                                                        std::size_t limit) {
  auto stmt = db.prepare("SELECT id FROM tasks WHERE epic = ?1 ORDER BY path");
  if (!stmt) return fail(VostrelError::internal("prepare epic task query: " + stmt.error().text()));
  stmt->bind_text(1, epic_name);
  std::vector<parser::id::EntityId> ids;
  for (;;) {
    auto row = stmt->step();
    if (!row) return fail(VostrelError::internal("read row: " + row.error().text()));
    // The limit is checked after a row is stepped. With limit 2 and three rows, the loop stops on
    // the third row without parsing it.
    if (!*row || ids.size() == limit) break;
    // Ids that fail to parse are skipped and do not count toward the limit.
    if (auto id = parser::id::EntityId::parse(stmt->column_text(0))) ids.push_back(std::move(*id));
  }
  return ids;
}

}  // namespace vostrel::index::planning_queries
