/*
 * Counts the rows of the `tasks` and `docs` tables, each through sqlite::count_rows with a fixed
 * COUNT(*) query.
 */
#include "index/row_counts.h"

namespace vostrel::index::row_counts {

Result<std::uint64_t> tasks(sqlite::Database& db) { return sqlite::count_rows(db, "SELECT COUNT(*) FROM tasks"); }

Result<std::uint64_t> docs(sqlite::Database& db) { return sqlite::count_rows(db, "SELECT COUNT(*) FROM docs"); }

}  // namespace vostrel::index::row_counts
