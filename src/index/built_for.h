// The record of the folder an index was built for: its rows are keyed by the
// paths of that folder's files, so a copy of the project carries an index of
// the folder it came from until it is rebuilt where it now is. Every
// function here runs with the index mutex held by the caller.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "error/error.h"
#include "index/sqlite.h"

namespace vostrel::index::built_for {

// The row key (see fs::path_text) of the canonical folder the index was last
// built for; nothing when the index keeps no such record (built by a version
// that did not keep it, read where that version's index cannot be migrated
// included). Two look-ups of one row each. INDEX error with SQLite's text.
Result<std::optional<std::string>> read(sqlite::Database& db);

// Records `root` (a canonical folder's row key) as the folder the index is
// built for, replacing the record there was. The caller's transaction holds
// it with the rows it wrote for that folder. INDEX error with SQLite's text.
Status record(sqlite::Database& db, std::string_view root);

}  // namespace vostrel::index::built_for
