// "bm25_sized", a twin of the full-text engine's bm25() that is handed the
// row's size record instead of looking it up, so that ranking every match
// costs one joined read of the size table rather than one statement per row.
#pragma once

#include "error/error.h"
#include "index/sqlite.h"

namespace vostrel::index::bm25 {

// The function's SQL name. Called as bm25_sized(<fts table>, <size record>),
// the size record being the row's `sz` value in the table's "_docsize" shadow
// table, it returns exactly what bm25(<fts table>) returns for the row (no
// column weights), bit for bit; a size record that does not hold one count
// per column is an error.
inline constexpr const char* kFunctionName = "bm25_sized";

// Registers kFunctionName with the connection's full-text engine.
Status register_function(sqlite::Database& db);

}  // namespace vostrel::index::bm25
