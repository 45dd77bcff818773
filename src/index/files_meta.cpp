/*
 * Reads and writes the files_meta row kept for each file's row key (kind, mtime, size, content
 * hash, parse outcome, duplicate id), together with the helpers around it: path text, keys
 * relative to the project root, the BLAKE3 hex content hash and file mtimes. touch_if_unchanged
 * and failed_unchanged report whether a file's hash matches a row that parsed or failed.
 * upsert_files_meta writes the whole row, after which record_duplicate may mark the file as having
 * lost a task id.
 */
#include "index/files_meta.h"

#include <sys/stat.h>

#include "hash/blake3.h"
#include "timestamp/timestamp.h"
#include "unicode/unicode.h"

namespace vostrel::index::indexer {

std::string native_path_text(std::string_view native) { return unicode::lossy_utf8(native); }

// Strips the root only at a separator: root "/p" turns "/p/tasks/a.md" into "tasks/a.md" but
// leaves "/pq/x" and "/p" itself whole.
std::string relative_key(std::string_view key, std::string_view root) {
  if (key.size() > root.size() && key.starts_with(root) && key[root.size()] == '/') {
    key.remove_prefix(root.size() + 1);
  }
  return std::string(key);
}

std::string content_hash(std::string_view bytes) { return hash::blake3_hex(bytes); }

std::optional<std::int64_t> file_mtime_ns(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  // Nanoseconds since the epoch, taken from stat's st_mtim; nullopt when stat fails.
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

std::int64_t file_mtime_ns_or_now(const std::filesystem::path& path) {
  // A failed stat or a pre-epoch mtime falls back to the clock, and a clock count at or before the
  // epoch falls back to 0.
  if (auto mtime = file_mtime_ns(path); mtime && *mtime >= 0) return *mtime;
  auto since_epoch = timestamp::now().time_since_epoch().count();
  return since_epoch > 0 ? static_cast<std::int64_t>(since_epoch) : 0;
}

// One statement both checks and touches the row: a reconcile does this for
// every file of the project.
Result<bool> touch_if_unchanged(sqlite::Database& db, std::string_view key, std::string_view hash,
                                std::string_view now) {
  auto stmt = db.cached(
      "UPDATE files_meta SET last_indexed_at = ?1 WHERE path = ?2 AND content_hash = ?3 AND parsed_ok = 1");
  if (!stmt) return fail(stmt.error());
  (*stmt)->bind_text(1, now).bind_text(2, key).bind_text(3, hash);
  if (auto st = (*stmt)->run(); !st) return fail(st.error());
  // True only when a row with this key and hash had parsed and its last_indexed_at was just
  // updated; a miss changes no row.
  return db.changes() > 0;
}

Result<bool> failed_unchanged(sqlite::Database& db, std::string_view key, std::string_view hash) {
  // Read only, unlike touch_if_unchanged: true when these same bytes failed before.
  auto stmt = db.cached("SELECT 1 FROM files_meta WHERE path = ?1 AND content_hash = ?2 AND parsed_ok = 0");
  if (!stmt) return fail(stmt.error());
  (*stmt)->bind_text(1, key).bind_text(2, hash);
  auto row = (*stmt)->step();
  if (!row) return fail(row.error());
  return *row;
}

Status upsert_files_meta(sqlite::Database& db, const std::filesystem::path& path, std::string_view kind,
                         std::uint64_t size_bytes, std::string_view hash, bool parsed_ok,
                         const std::optional<std::string>& parse_error, std::string_view now) {
  // Stats the file itself, falling back to the current time.
  return upsert_files_meta(db, path, kind, size_bytes, hash, parsed_ok, parse_error, now,
                           file_mtime_ns_or_now(path));
}

Status upsert_files_meta(sqlite::Database& db, const std::filesystem::path& path, std::string_view kind,
                         std::uint64_t size_bytes, std::string_view hash, bool parsed_ok,
                         const std::optional<std::string>& parse_error, std::string_view now,
                         std::int64_t mtime_ns) {
  // On a known path every column is replaced and duplicate_id is reset to NULL, so a file written
  // again loses any duplicate mark until record_duplicate sets it anew.
  auto stmt = db.cached(
      "INSERT INTO files_meta (path, kind, mtime_ns, size_bytes, content_hash, parsed_ok, "
      "parse_error, last_indexed_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
      "ON CONFLICT(path) DO UPDATE SET kind = excluded.kind, mtime_ns = excluded.mtime_ns, "
      "size_bytes = excluded.size_bytes, content_hash = excluded.content_hash, "
      "parsed_ok = excluded.parsed_ok, parse_error = excluded.parse_error, "
      "last_indexed_at = excluded.last_indexed_at, duplicate_id = NULL");
  if (!stmt) return fail(stmt.error());
  (*stmt)
      ->bind_text(1, path_text(path))
      .bind_text(2, kind)
      .bind_int64(3, mtime_ns)
      .bind_uint64(4, size_bytes)
      .bind_text(5, hash)
      .bind_int64(6, parsed_ok ? 1 : 0)
      .bind_optional_text(7, parse_error)
      .bind_text(8, now);
  return (*stmt)->run();
}

Status record_duplicate(sqlite::Database& db, std::string_view key, std::string_view id,
                        std::string_view message) {
  // Updates an existing row only; a key with no files_meta row matches nothing and changes
  // nothing.
  auto stmt =
      db.cached("UPDATE files_meta SET parsed_ok = 0, parse_error = ?1, duplicate_id = ?2 WHERE path = ?3");
  if (!stmt) return fail(stmt.error());
  (*stmt)->bind_text(1, message).bind_text(2, id).bind_text(3, key);
  return (*stmt)->run();
}

std::string error_message(const VostrelError& error) {
  if (error.kind() == error::ErrorKind::Parse) return error.text();
  return error.message();
}

}  // namespace vostrel::index::indexer
