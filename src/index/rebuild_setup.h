// What a full rebuild sets aside or changes on the index for the length of
// its transaction, and puts back at its end: schema objects that cost more
// to keep up row by row than to make again, the full-text table, foreign
// keys and the connection's settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "index/fts_builder.h"
#include "index/sqlite.h"

namespace vostrel::index::indexer {

// Drops, inside the open transaction, the full-text triggers on `tasks` and
// the secondary indexes of the bulk-written tables, answering the stored
// statements that make them again (see `restore_schema_objects`).
Result<std::vector<std::string>> set_aside_schema_objects(sqlite::Database& db);

// Runs the statements `set_aside_schema_objects` answered.
Status restore_schema_objects(sqlite::Database& db, const std::vector<std::string>& stored);

// The full-text table of the tasks. The rebuild drops it with its content
// and makes it again at the end from its stored statement; a fresh table
// also drops what the connection had read of the old one.
inline constexpr std::string_view kFullText = "tasks_fts";

// Drops the full-text table, answering the statement that made it.
Result<std::string> drop_full_text(sqlite::Database& db);

// Makes the full-text table again with `create_sql` and fills it: from what
// `built` indexed while the rows were written when it holds every task row
// under its rowid (`built_rows` of them, see GroupWriter::full_text_rows),
// otherwise from the task rows themselves.
Status restore_full_text(sqlite::Database& db, const std::string& create_sql, FtsBuilder* built,
                         std::optional<std::int64_t> built_rows);

// Foreign keys switched off from `begin` until the guard ends (outside any
// transaction: SQLite ignores the switch inside one). With them on, SQLite
// empties a parent table row by row, probing every child table for each row;
// without them a table is emptied in one sweep. The rebuild empties every
// child table itself and writes only rows whose parents it has written.
class ForeignKeysOff {
 public:
  static Result<ForeignKeysOff> begin(sqlite::Database& db);
  ForeignKeysOff(ForeignKeysOff&& other) noexcept;
  ForeignKeysOff& operator=(ForeignKeysOff&&) = delete;
  ~ForeignKeysOff();

 private:
  explicit ForeignKeysOff(sqlite::Database& db) : db_(&db) {}
  sqlite::Database* db_;
};

// The rebuild's settings of the connection for as long as it lives, then the
// ones before:
// - a page cache that holds every page the rebuild writes, so SQLite neither
//   spills pages to the WAL long before the commit nor reads them back;
// - secure_delete off: the pages the rebuild frees hold derived text that
//   the same transaction writes again, or text of files already gone from
//   disk, so overwriting each of them with zeros only costs writes.
class RebuildSettings {
 public:
  static Result<RebuildSettings> begin(sqlite::Database& db);
  RebuildSettings(RebuildSettings&& other) noexcept;
  RebuildSettings& operator=(RebuildSettings&&) = delete;
  ~RebuildSettings();

 private:
  RebuildSettings(sqlite::Database& db, std::int64_t cache, std::int64_t secure_delete)
      : db_(&db), cache_(cache), secure_delete_(secure_delete) {}
  sqlite::Database* db_;
  std::int64_t cache_;
  std::int64_t secure_delete_;
};

}  // namespace vostrel::index::indexer
