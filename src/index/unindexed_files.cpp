/*
 * Reads the files_meta rows with parsed_ok 0. find counts them and then, unless there are none or
 * the limit is zero, fetches up to `limit` of them by path, each joined to the task row holding
 * its duplicate id. without_listed_holder gathers the duplicates whose id no task row holds.
 */
#include "index/unindexed_files.h"

#include <algorithm>

namespace vostrel::index::unindexed_files {

Result<Found> find(sqlite::Database& db, std::size_t limit) {
  Found found;
  auto count = db.cached("SELECT COUNT(*) FROM files_meta WHERE parsed_ok = 0");
  if (!count) return fail(count.error());
  auto counted = (*count)->step();
  if (!counted) return fail(counted.error());
  // A negative count is clamped to 0 before the cast to unsigned, so it cannot wrap to a huge
  // number.
  found.count = static_cast<std::uint64_t>(std::max<std::int64_t>((*count)->column_int64(0), 0));
  // This skips the second query when it has nothing to return; a limit of 0 gives the count with
  // an empty list.
  if (found.count == 0 || limit == 0) return found;

  auto stmt = db.cached(
      "SELECT f.path, f.parse_error, f.duplicate_id, t.path FROM files_meta f "
      "LEFT JOIN tasks t ON t.id = f.duplicate_id WHERE f.parsed_ok = 0 ORDER BY f.path LIMIT ?1");
  if (!stmt) return fail(stmt.error());
  (*stmt)->bind_uint64(1, limit);
  for (;;) {
    auto row = (*stmt)->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    found.first.push_back(File{(*stmt)->column_text(0), (*stmt)->column_text(1),
                               (*stmt)->column_optional_text(2), (*stmt)->column_optional_text(3)});
  }
  return found;
}

Result<std::vector<std::string>> without_listed_holder(sqlite::Database& db) {
  auto stmt = db.cached(
      "SELECT f.path FROM files_meta f WHERE f.parsed_ok = 0 AND f.duplicate_id IS NOT NULL "
      "AND NOT EXISTS (SELECT 1 FROM tasks t WHERE t.id = f.duplicate_id) ORDER BY f.path");
  if (!stmt) return fail(stmt.error());
  std::vector<std::string> paths;
  for (;;) {
    auto row = (*stmt)->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    paths.push_back((*stmt)->column_text(0));
  }
  return paths;
}

}  // namespace vostrel::index::unindexed_files
