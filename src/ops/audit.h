// The audit log: one row per successful mutating operation, kept only in the
// index database (never derived from files, never changed or deleted).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "ops/actor.h"

namespace vostrel::index::sqlite {
class Database;
}

namespace vostrel::ops::audit {

struct AuditEntry {
  std::string id;  // UUID v7, lower-case hyphenated
  std::string op_name;
  std::string actor;  // the actor's audit text
  std::string params_hash;
  std::string timestamp;  // RFC 3339 UTC, "+00:00", 0/3/6/9 fraction digits
  std::vector<std::string> files_changed;
  std::optional<std::string> undo_data;  // bytes (the operations write JSON text)

  // A new entry with a fresh v7 id and the current time. Ids of entries made
  // one after the other in a process increase, also within one millisecond.
  // Never fails.
  static AuditEntry make(std::string op_name, const actor::Actor& actor, std::string params_hash,
                         std::vector<std::string> files_changed,
                         std::optional<std::string> undo_data);

  bool operator==(const AuditEntry&) const = default;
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
  // entries' lists afterwards.
  std::optional<std::string> path;
  // The entry's changed-files list holds exactly this path, byte for byte:
  // one file's history, found through the index of changed files instead of
  // a scan of the whole log.
  std::optional<std::string> file;
  std::optional<std::uint64_t> limit;
  std::optional<std::uint64_t> offset;
};

// Inserts the entry's row. The caller holds the index mutex and has an open
// transaction, which it rolls back on failure. INDEX error with SQLite's text
// on failure (a duplicate id included).
Status insert_audit(index::sqlite::Database& db, const AuditEntry& entry);

// The matching entries, newest first (timestamp descending, ties by id
// descending). The caller holds the index mutex. A stored `files_changed`
// that is not a JSON array of strings reads as an empty list; a NULL
// `undo_data` as absent. Any SQLite failure is the INDEX error, no partial list.
Result<std::vector<AuditEntry>> list_audit(index::sqlite::Database& db, const AuditFilter& filter);

// What a listing shows of an entry: all but the parameter hash and the undo
// bytes, and whether there are undo bytes. Read without loading the undo
// bytes, which can be far larger than the rest of the entry.
struct AuditSummary {
  std::string id;
  std::string op_name;
  std::string actor;
  std::string timestamp;
  std::vector<std::string> files_changed;
  bool has_undo = false;  // the entry has undo bytes and they are not empty

  bool operator==(const AuditSummary&) const = default;
};

// The summaries of the entries that list_audit returns for `filter`, in the
// same order, read as list_audit reads them. The caller holds the index
// mutex. Any SQLite failure is the INDEX error, no partial list.
Result<std::vector<AuditSummary>> list_summaries(index::sqlite::Database& db,
                                                 const AuditFilter& filter);

// Where an entry stands in the log's order, without its contents.
struct AuditKey {
  std::string id;
  std::string timestamp;

  bool operator==(const AuditKey&) const = default;
};

// The keys of the entries that list_audit with only `file` = `path` and
// `limit` (clamped as there) returns, in the same order, read from the index
// of changed files alone (which keeps each entry's timestamp), so that no
// entry's row is read. The caller holds the index mutex. INDEX error on any
// SQLite failure.
Result<std::vector<AuditKey>> list_file_keys(index::sqlite::Database& db, std::string_view path,
                                             std::uint64_t limit);

// The entry with `id`, read as list_audit reads it; nullopt when there is
// none. The caller holds the index mutex. INDEX error on any SQLite failure.
Result<std::optional<AuditEntry>> find_audit(index::sqlite::Database& db, std::string_view id);

// The summary of the entry with `id`, read as list_summaries reads it;
// nullopt when there is none. The caller holds the index mutex. INDEX error
// on any SQLite failure.
Result<std::optional<AuditSummary>> find_summary(index::sqlite::Database& db, std::string_view id);

}  // namespace vostrel::ops::audit
