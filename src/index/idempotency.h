// The idempotency keys: the result of an operation stored under the key its
// caller gave, so that a retry replays it instead of running again. Kept only
// in the index database, like the audit log. Every function here runs with
// the index mutex held by the caller.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "error/error.h"
#include "index/sqlite.h"

namespace vostrel::index::idempotency {

// What a key's row holds for a replay.
struct StoredResult {
  std::string op_name;  // the operation that stored it
  std::string blob;     // the result's bytes; a NULL blob reads as none
};

// The row of `key` (compared byte for byte), nothing when there is none.
// INDEX error with SQLite's text.
Result<std::optional<StoredResult>> lookup(sqlite::Database& db, std::string_view key);

// Inserts the row of `key`, replacing any row it has, as one statement of its
// own (no transaction): the operation's name, the result's bytes, their
// `result_hash` and the `timestamp` of the store. INDEX error with SQLite's
// text.
Status store(sqlite::Database& db, std::string_view key, std::string_view op_name, std::string_view blob,
             std::string_view result_hash, std::string_view timestamp);

// Deletes every key's row, so that each key runs its operation again. INDEX
// error with SQLite's text.
Status clear(sqlite::Database& db);

}  // namespace vostrel::index::idempotency
