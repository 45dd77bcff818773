/*
 * Reads the path and stored modification time of each files_meta row of the four indexed kinds,
 * stepping one prepared statement until it reports no more rows.
 */
#include "ops/index/index_folders.h"

namespace vostrel::ops::index_ops {

Result<std::vector<IndexedFile>> indexed_files(index::sqlite::Database& db) {
  auto stmt = db.prepare(std::string("SELECT path, mtime_ns FROM files_meta WHERE ") + kIndexedKindsCondition);
  if (!stmt) return fail(stmt.error());
  std::vector<IndexedFile> files;
  for (;;) {
    auto row = stmt->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    files.push_back(IndexedFile{stmt->column_text(0), stmt->column_int64(1)});
  }
  return files;
}

}  // namespace vostrel::ops::index_ops
