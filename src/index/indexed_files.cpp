/*
 * Reads the task, doc, sprint and milestone rows of files_meta into memory, stepping a freshly
 * prepared statement until no row is left. A step error drops the rows read so far.
 */
#include "index/indexed_files.h"

namespace vostrel::index::indexed_files {

Result<std::vector<Row>> list(sqlite::Database& db) {
  auto stmt = db.prepare(std::string("SELECT path, mtime_ns FROM files_meta WHERE ") + kKindsCondition);
  if (!stmt) return fail(stmt.error());
  std::vector<Row> rows;
  for (;;) {
    auto row = stmt->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    rows.push_back(Row{stmt->column_text(0), stmt->column_int64(1)});
  }
  return rows;
}

}  // namespace vostrel::index::indexed_files
