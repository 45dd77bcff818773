// The index database's versioned schema: an ordered list of migrations, each
// applied once (recorded in `schema_version`) in its own write transaction.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "error/error.h"
#include "index/sqlite.h"

namespace vostrel::index::schema {

struct Migration {
  std::uint32_t version;
  std::string_view sql;  // one or more statements, run as one batch
  // False when what it adds is only written and read by writers, so an
  // index without it is still read right where it cannot be migrated.
  bool readers_need = true;
};

// The compiled-in migrations, versions 1 to 14 in ascending order.
std::span<const Migration> migrations();

// Creates `schema_version` when it is missing.
Status ensure_version_table(sqlite::Database& db);

// The highest applied version (after ensuring the version table), 0 when no
// migration has been applied.
Result<std::uint32_t> current_version(sqlite::Database& db);

// Switches on WAL, foreign keys and synchronous NORMAL for the connection,
// then applies every migration whose version is not yet recorded (a missing
// version in the middle is applied in its place), each in its own
// "BEGIN IMMEDIATE" transaction together with its version row. Stops at the
// first failure, leaving the earlier migrations committed. Returns
// `current_version` afterwards.
Result<std::uint32_t> apply_migrations(sqlite::Database& db);

// Opens a connection the way the indexer does (read-write, created when
// missing, URI names, no SQLite connection mutex, no link followed anywhere
// on the path, extended result codes, busy timeout 5000 ms, defensive mode
// off). Error text: "open {path}: {sqlite}".
Result<sqlite::Database> open_connection(const std::string& path);

// `open_connection` plus `apply_migrations`, then a page cache of
// kLongLivedCacheKib and in-memory temporary storage for the connection: a
// database with the full schema, as the indexer uses it. Reads go through the
// page cache, without a memory map.
// ":memory:" gives a private in-memory database (handy in tests).
Result<sqlite::Database> open_migrated(const std::string& path);

// Opens the index at `path`, which this process cannot change for `why`
// (std::errc::read_only_file_system on read-only media, permission_denied
// in another account's project), for reading only: a write through the
// connection fails with INDEX "attempt to write a readonly database".
// SQLite reads a WAL database through its "-shm" file, which cannot be
// created there: with no "-wal" file holding content beside it, the
// database file alone holds every committed transaction and is opened
// immutable (SQLite then needs no "-shm" file); otherwise the WAL is read
// through the "-shm" file that is already there. Page cache and temporary
// storage as `open_migrated`; no link on the path is followed. Errors: FS
// with the operating-system error `why` naming the file that would have to
// be written: the database when it is missing, empty or has a migration
// pending that readers need (Migration::readers_need); its "-shm" file
// when that is missing or empty beside a WAL with content. FS naming a
// file that cannot be examined; INDEX "open {path}: {sqlite}" or the error
// of the statement that failed.
Result<sqlite::Database> open_read_only(const std::string& path,
                                        std::errc why = std::errc::read_only_file_system);

// Page cache sizes in KiB. A long-lived process (the server, a benchmark)
// reads the same pages again and again. A process that runs one
// command reads most pages once, and a growing cache only costs it a page
// fault for every page it takes in: a quarter of SQLite's default still holds
// the few b-tree paths such a command walks again, and takes a search or a
// listing through a large index with hundreds fewer faults.
inline constexpr std::int64_t kLongLivedCacheKib = 65536;
inline constexpr std::int64_t kOneShotCacheKib = 500;
// A full rebuild rewrites every derived page in one transaction, and a cache
// holding all of them keeps it from spilling pages to the WAL and reading
// them back (about 300 MB at 100,000 tasks; the cache grows only as pages
// are used). Only the rebuild's transaction has it.
inline constexpr std::int64_t kRebuildCacheKib = 409600;

// Sets the connection's page cache to `kib` KiB.
Status set_page_cache(sqlite::Database& db, std::int64_t kib);

}  // namespace vostrel::index::schema
