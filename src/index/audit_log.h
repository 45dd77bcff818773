// The audit log's rows: one per successful mutating operation, kept only in
// the index database (never derived from files, never changed or deleted).
// Every function here runs with the index mutex held by the caller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "index/sqlite.h"

namespace vostrel::index::audit_log {

// One row of `audit_log`.
struct AuditRow {
  std::string id;  // UUID v7, lower-case hyphenated
  std::string op_name;
  std::string actor;  // the actor's audit text
  std::string params_hash;
  std::string timestamp;  // RFC 3339 UTC, "+00:00", 0/3/6/9 fraction digits
  std::vector<std::string> files_changed;
  std::optional<std::string> undo_data;  // bytes (the operations write JSON text)

  bool operator==(const AuditRow&) const = default;
};

// Every set text adds one condition, joined by AND. `limit` defaults to 100
// and is clamped to 1..1000; `offset` defaults to 0.
struct AuditFilter {
  std::optional<std::string> actor;    // actor equals
  std::optional<std::string> op_name;  // operation name equals
  std::optional<std::string> since;    // timestamp >= (text comparison)
  std::optional<std::string> until;    // timestamp <= (text comparison)
  // The stored files_changed text contains the path, spelled as that JSON
  // text spells it; '%', '_' and '\\' are matched literally. LIKE still
  // ignores ASCII letter case, so callers needing one exact file filter the
  // rows' lists afterwards.
  std::optional<std::string> path;
  // The row's changed-files list holds exactly this path, byte for byte:
  // one file's history, found through the index of changed files instead of
  // a scan of the whole log.
  std::optional<std::string> file;
  std::optional<std::uint64_t> limit;
  std::optional<std::uint64_t> offset;
};

// What a listing shows of a row: all but the parameter hash and the undo
// bytes, and whether there are undo bytes. Read without loading the undo
// bytes, which can be far larger than the rest of the row.
struct AuditSummary {
  std::string id;
  std::string op_name;
  std::string actor;
  std::string timestamp;
  std::vector<std::string> files_changed;
  bool has_undo = false;  // the row has undo bytes and they are not empty

  bool operator==(const AuditSummary&) const = default;
};

// Where a row stands in the log's order, without its contents.
struct AuditKey {
  std::string id;
  std::string timestamp;

  bool operator==(const AuditKey&) const = default;
};

// Inserts the row, its changed files as a compact JSON array of strings. The
// caller has an open transaction, which it rolls back on failure. INDEX
// error with SQLite's text on failure (a duplicate id included).
Status insert(sqlite::Database& db, const AuditRow& row);

// The matching rows, newest first (timestamp descending, ties by id
// descending). A stored `files_changed` that is not a JSON array of strings
// reads as an empty list; a NULL `undo_data` as absent. Any SQLite failure is
// the INDEX error, no partial list.
Result<std::vector<AuditRow>> list(sqlite::Database& db, const AuditFilter& filter);

// The summaries of the rows that `list` returns for `filter`, in the same
// order, read as `list` reads them. Any SQLite failure is the INDEX error, no
// partial list.
Result<std::vector<AuditSummary>> list_summaries(sqlite::Database& db, const AuditFilter& filter);

// The keys of the rows that `list` with only `file` = `path` and `limit`
// (clamped as there) returns, in the same order, read from the index of
// changed files alone (which keeps each row's timestamp), so that no row of
// the log itself is read. INDEX error on any SQLite failure.
Result<std::vector<AuditKey>> list_file_keys(sqlite::Database& db, std::string_view path,
                                             std::uint64_t limit);

// The row with `id`, read as `list` reads it; nullopt when there is none.
// INDEX error on any SQLite failure.
Result<std::optional<AuditRow>> find(sqlite::Database& db, std::string_view id);

// The summary of the row with `id`, read as `list_summaries` reads it;
// nullopt when there is none. INDEX error on any SQLite failure.
Result<std::optional<AuditSummary>> find_summary(sqlite::Database& db, std::string_view id);

// Re-roots the log from the folder `from` to the folder `to` (both row
// keys of folders, see fs::path_text, without a trailing separator): every
// changed file of every row that is `from` itself or lies under it is named
// by the same path under `to`, in the row's changed-files list (rewritten
// as `insert` writes it, other files and the order kept) and in the index
// of changed files, so that the history of a file is found by its new path.
// Everything else in the rows, the undo bytes included, stays as written.
// The caller has an open transaction, which it rolls back on failure. INDEX
// error on any SQLite failure.
Status reroot(sqlite::Database& db, std::string_view from, std::string_view to);

// The largest row the log's database accepts, in bytes: SQLite's length
// limit, which bounds a whole row as well as each value in it.
std::uint64_t max_row_bytes(sqlite::Database& db);

}  // namespace vostrel::index::audit_log
