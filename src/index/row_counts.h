// Whole-table counts of the index, for its health figures and the previews
// and summaries that show how much it holds. Every function here runs with
// the index mutex held by the caller.
#pragma once

#include <cstdint>

#include "error/error.h"
#include "index/sqlite.h"

namespace vostrel::index::row_counts {

// The rows of `tasks` and of `docs`, counted as sqlite::count_rows counts
// (through a memory map of the database file). INDEX error with SQLite's
// text.
Result<std::uint64_t> count_tasks(sqlite::Database& db);
Result<std::uint64_t> count_docs(sqlite::Database& db);

}  // namespace vostrel::index::row_counts
