/*
 * Gathers index-health statistics with the indexer's lock held. It first counts the task and doc
 * rows, then compares the paths listed on disk with the files_meta paths of the compared kinds as
 * two sets. Next it checks the mtime of parsed rows, then reads the latest index time and the
 * database file size. Any database or walk failure ends the call with that error. An unreadable
 * file or an unreadable database leaves the matching value at its default.
 */
#include "index/admin.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <unordered_set>

#include "index/files_meta.h"
#include "index/indexed_files.h"
#include "index/row_counts.h"
#include "index/walk.h"

namespace vostrel::index::admin {

namespace {

using indexed_files::kKindsCondition;

}  // namespace

Result<AdminIndexStats> query_admin_stats(const indexer::Indexer& indexer, const project::Project& project) {
  // conn lives until the function returns, so the lock covers every query, walk and stat below.
  auto conn = indexer.lock();
  if (!conn) return fail(conn.error());
  sqlite::Database& db = conn->db();
  AdminIndexStats stats;

  auto tasks = row_counts::count_tasks(db);
  if (!tasks) return fail(tasks.error());
  stats.tasks_indexed = *tasks;
  auto docs = row_counts::count_docs(db);
  if (!docs) return fail(docs.error());
  stats.docs_indexed = *docs;

  std::unordered_set<std::string> on_disk;
  for (const auto& folder : indexed_files::kFolders) {
    // A folder that cannot be listed would count every row under it as
    // orphaned: no statistics rather than false ones.
    auto listed = walk::list_md_texts(project.root, folder.name);
    if (!listed) return fail(listed.error());
    // Walked paths are converted with native_path_text so that they compare equal to the stored
    // files_meta paths.
    for (const std::string& path : *listed) on_disk.insert(indexer::native_path_text(path));
  }
  stats.files_on_disk = on_disk.size();

  std::unordered_set<std::string> indexed;
  {
    auto stmt = db.prepare(std::string("SELECT path FROM files_meta WHERE ") + kKindsCondition);
    if (!stmt) return fail(stmt.error());
    while (true) {
      auto row = stmt->step();
      if (!row) return fail(row.error());
      if (!*row) break;
      indexed.insert(stmt->column_text(0));
    }
  }
  // Both sides are sets, so a path seen twice is counted once in either direction.
  for (const std::string& path : indexed) {
    if (!on_disk.contains(path)) ++stats.orphaned_rows;
  }
  for (const std::string& path : on_disk) {
    if (!indexed.contains(path)) ++stats.missing_from_index;
  }

  {
    auto stmt = db.prepare(std::string("SELECT path, mtime_ns FROM files_meta WHERE ") + kKindsCondition +
                           " AND parsed_ok = 1");
    if (!stmt) return fail(stmt.error());
    while (true) {
      auto row = stmt->step();
      if (!row) return fail(row.error());
      if (!*row) break;
      // A file gone since its row was written is not stale; one from before
      // 1970 counts as 0.
      auto current = indexer::file_mtime_ns(stmt->column_text(0));
      // A file whose mtime can no longer be read is skipped. For example, a stored 0 and a current
      // -5 compare equal once the current value is clamped.
      if (current && std::max<std::int64_t>(*current, 0) != stmt->column_int64(1)) ++stats.stale_rows;
    }
  }

  {
    auto stmt = db.prepare("SELECT MAX(last_indexed_at) FROM files_meta");
    if (!stmt) return fail(stmt.error());
    auto row = stmt->step();
    if (!row) return fail(row.error());
    // With no rows, MAX still returns one row holding NULL. A text that does not parse leaves
    // last_indexed_at empty.
    if (*row && !stmt->column_is_null(0)) {
      if (auto time = timestamp::parse_rfc3339_lenient(stmt->column_text(0))) stats.last_indexed_at = *time;
    }
  }

  struct stat st {};
  // A failing stat, or a size of zero, leaves db_size_bytes at 0.
  if (::stat(indexer.db_path().c_str(), &st) == 0 && st.st_size > 0) {
    stats.db_size_bytes = static_cast<std::uint64_t>(st.st_size);
  }
  return stats;
}

}  // namespace vostrel::index::admin
