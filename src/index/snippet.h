// "snippet_linear", the full-text engine's snippet() computed in time linear
// in the row's matches and the length of its text. The engine's own function
// scores a window at every match against every other match of the row, which
// over a body of a few hundred KB of repeated words takes seconds inside one
// statement step.
#pragma once

#include "error/error.h"
#include "index/sqlite.h"

namespace vostrel::index::snippet {

// The function's SQL name. Called with snippet()'s arguments,
// snippet_linear(<fts table>, column, open, close, ellipsis, tokens), it
// returns exactly the text snippet() returns for the row. The matches and
// the bytes of text it reads count against the connection's work limit in
// force; past it the call fails with SQLITE_INTERRUPT.
inline constexpr const char* kFunctionName = "snippet_linear";

// Registers kFunctionName with the connection's full-text engine.
Status register_function(sqlite::Database& db);

}  // namespace vostrel::index::snippet
