#include "ops/tasks/task_list_query.h"

#include <string>

#include "fs/paths.h"
#include "fs/store.h"
#include "ops/context.h"
#include "ops/task_json.h"

namespace vostrel::ops::tasks {

Result<std::vector<parser::id::EntityId>> query_task_ids(const index::indexer::Indexer& indexer,
                                                         TaskGroupColumn column, std::string_view value,
                                                         const std::optional<std::string>& status) {
  auto conn = indexer.lock();
  if (!conn) return fail(VostrelError::internal("index mutex poisoned"));
  // The column is one of two fixed words, never caller text.
  std::string sql = "SELECT id FROM tasks WHERE ";
  sql += column == TaskGroupColumn::Epic ? "epic" : "sprint";
  sql += " = ?1";
  if (status) sql += " AND status = ?2";
  sql += " ORDER BY path";

  auto stmt = conn->db().prepare(sql);
  if (!stmt) return fail(VostrelError::internal("prepare task query: " + stmt.error().text()));
  stmt->bind_text(1, value);
  if (status) stmt->bind_text(2, *status);

  std::vector<parser::id::EntityId> ids;
  for (;;) {
    // A failed bind (only a text beyond SQLite's length limit) is reported
    // by this first step too.
    auto row = stmt->step();
    if (!row) return fail(VostrelError::internal("read row: " + row.error().text()));
    if (!*row) break;
    if (auto id = parser::id::EntityId::parse(stmt->column_text(0))) ids.push_back(std::move(*id));
  }
  return ids;
}

nlohmann::json hydrate_task_rows(const context::OperationContext& ctx,
                                 const std::vector<parser::id::EntityId>& ids) {
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& id : ids) {
    // A task file that is a link out of the folder is not read.
    auto path = fs::paths::task_path(ctx.project.root, id);
    if (!path) continue;
    auto file = fs::read_task(*path);
    if (!file) continue;
    nlohmann::json row = task_metadata_to_json(file->metadata);
    row["path"] = path->string();
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace vostrel::ops::tasks
