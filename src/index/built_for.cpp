#include "index/built_for.h"

namespace vostrel::index::built_for {

Result<std::optional<std::string>> read(sqlite::Database& db) {
  // An index opened for reading only may lack the table: it was made by a
  // migration that readers do without.
  auto table = db.cached("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'built_for'");
  if (!table) return fail(table.error());
  auto found = (*table)->step();
  if (!found) return fail(found.error());
  if (!*found) return std::optional<std::string>();
  auto stmt = db.cached("SELECT root FROM built_for WHERE id = 1");
  if (!stmt) return fail(stmt.error());
  auto row = (*stmt)->step();
  if (!row) return fail(row.error());
  if (!*row) return std::optional<std::string>();
  return std::optional<std::string>((*stmt)->column_text(0));
}

Status record(sqlite::Database& db, std::string_view root) {
  auto stmt = db.cached("INSERT OR REPLACE INTO built_for (id, root) VALUES (1, ?1)");
  if (!stmt) return fail(stmt.error());
  (*stmt)->bind_text(1, root);
  return (*stmt)->run();
}

}  // namespace vostrel::index::built_for
