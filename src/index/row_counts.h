// How many rows the index's entity tables hold.
#pragma once

#include <cstdint>

#include "error/error.h"
#include "index/sqlite.h"

namespace vostrel::index::row_counts {

// The rows of `tasks`, on a connection the caller holds (the index mutex
// taken); counted as sqlite::count_rows counts. INDEX error on failure.
Result<std::uint64_t> tasks(sqlite::Database& db);

// The rows of `docs`, likewise.
Result<std::uint64_t> docs(sqlite::Database& db);

}  // namespace vostrel::index::row_counts
