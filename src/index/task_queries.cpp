/*
 * Runs the SQL reads of the tasks table. GroupMembers prepares one statement in open and hands
 * back its ids one row per call to next. The two free functions each use the database's cached
 * statement and read a single row.
 */
#include "index/task_queries.h"

namespace vostrel::index::task_queries {

Result<GroupMembers> GroupMembers::open(sqlite::Database& db, GroupColumn column, std::string_view value,
                                        const std::optional<std::string>& status) {
  // The column is one of two fixed words, never caller text.
  std::string sql = "SELECT id FROM tasks WHERE ";
  sql += column == GroupColumn::Epic ? "epic" : "sprint";
  sql += " = ?1";
  // ?2 appears only when a status is given, so open binds parameter 2 only in that same case.
  if (status) sql += " AND status = ?2";
  sql += " ORDER BY path";

  auto stmt = db.prepare(sql);
  if (!stmt) return fail(stmt.error());
  stmt->bind_text(1, value);
  if (status) stmt->bind_text(2, *status);
  return GroupMembers(std::move(*stmt));
}

Result<std::optional<std::string>> GroupMembers::next() {
  // A failed bind is reported by the first step.
  auto row = stmt_.step();
  if (!row) return fail(row.error());
  // A step that yields no row means the last row was read, so the result holds no id.
  if (!*row) return std::optional<std::string>();
  return std::optional<std::string>(stmt_.column_text(0));
}

Result<std::uint64_t> count_with_status(sqlite::Database& db, std::string_view status) {
  auto stmt = db.cached("SELECT COUNT(*) FROM tasks WHERE status = ?1");
  if (!stmt) return fail(stmt.error());
  (*stmt)->bind_text(1, status);
  auto row = (*stmt)->step();
  if (!row) return fail(row.error());
  // COUNT(*) with no GROUP BY yields one row, so the zero branch only covers a step that returns
  // no row.
  return *row ? static_cast<std::uint64_t>((*stmt)->column_int64(0)) : std::uint64_t{0};
}

Result<std::optional<std::string>> indexed_task_path(sqlite::Database& db, std::string_view id) {
  auto stmt = db.cached("SELECT path FROM tasks WHERE id = ?1");
  if (!stmt) return fail(stmt.error());
  (*stmt)->bind_text(1, id);
  auto row = (*stmt)->step();
  if (!row) return fail(row.error());
  // No row means no task has this id, which is not an error.
  if (!*row) return std::optional<std::string>();
  return std::optional<std::string>((*stmt)->column_text(0));
}

}  // namespace vostrel::index::task_queries
