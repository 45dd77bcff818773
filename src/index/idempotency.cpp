/*
 * Reads, writes and empties the idempotency_keys table. lookup and store each take a statement
 * cached on the connection, bind the key and step or run it once; clear deletes every row with one
 * exec.
 */
#include "index/idempotency.h"

#include <cstdint>
#include <span>

namespace vostrel::index::idempotency {

Result<std::optional<StoredResult>> lookup(sqlite::Database& db, std::string_view key) {
  auto stmt = db.cached("SELECT op_name, result_blob FROM idempotency_keys WHERE key = ?1");
  if (!stmt) return fail(stmt.error());
  (*stmt)->bind_text(1, key);
  auto row = (*stmt)->step();
  if (!row) return fail(row.error());
  // No row for the key is an empty optional, not an error.
  if (!*row) return std::optional<StoredResult>();
  // Column 1 is result_blob. Its bytes, like the op_name text, are copied into the returned
  // strings.
  auto blob = (*stmt)->column_blob(1);  // NULL reads as no bytes
  return std::optional<StoredResult>(
      StoredResult{(*stmt)->column_text(0), std::string(blob.begin(), blob.end())});
}

Status store(sqlite::Database& db, std::string_view key, std::string_view op_name, std::string_view blob,
             std::string_view result_hash, std::string_view timestamp) {
  auto stmt = db.cached(
      "INSERT OR REPLACE INTO idempotency_keys (key, op_name, result_hash, result_blob, "
      "timestamp) VALUES (?1, ?2, ?3, ?4, ?5)");
  if (!stmt) return fail(stmt.error());
  // bind_blob takes unsigned bytes, so the string's chars are viewed as uint8_t and passed
  // unchanged, with the same length.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(blob.data());
  (*stmt)
      ->bind_text(1, key)
      .bind_text(2, op_name)
      .bind_text(3, result_hash)
      .bind_blob(4, std::span<const std::uint8_t>(bytes, blob.size()))
      .bind_text(5, timestamp);
  return (*stmt)->run();
}

Status clear(sqlite::Database& db) { return db.exec("DELETE FROM idempotency_keys"); }

}  // namespace vostrel::index::idempotency
