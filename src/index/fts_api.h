// The full-text engine's extension interface of a connection, and the one
// way the index registers a function with it.
#pragma once

#include <sqlite3.h>

#include "error/error.h"
#include "index/sqlite.h"

namespace vostrel::index::fts_api {

// The engine's interface of `db`'s connection (version 2 or later); the
// INDEX error when the engine offers none.
Result<fts5_api*> engine_api(sqlite::Database& db);

// Registers `function` as the engine's function `name` on `db`, with the
// connection's slot for its work limit in force as the function's user data
// (see fts_matches::limit_of).
Status register_function(sqlite::Database& db, const char* name, fts5_extension_function function);

}  // namespace vostrel::index::fts_api
