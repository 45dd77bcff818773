/*
 * Builds once, on first use, the published record description of the index statistics. Its fields
 * appear in the same order as the members of AdminIndexStats, each with a matching kind. Only
 * last_indexed_at is optional, and it uses the timestamp kind. The description texts are returned
 * as written and are not checked against the values query_admin_stats computes.
 */
#include "index/admin.h"

namespace vostrel::index::admin {

const json::Record& admin_index_stats_record() {
  using json::Kind;
  // The function-local static is initialised once and is thread-safe under C++11 rules, so every
  // caller shares the same Record.
  static const json::Record record =
      json::Record("AdminIndexStats",
                   "Index-health summary returned by the desktop app's `index_stats` command and\n"
                   "by the `index-stats` CLI subcommand. Used by the Settings → Advanced panel to show\n"
                   "sync state between the SQLite cache and the on-disk Markdown corpus.")
          .field("tasks_indexed", Kind::u64(), "Rows in the `tasks` table.")
          .field("docs_indexed", Kind::u64(), "Rows in the `docs` table.")
          .field("files_on_disk", Kind::u64(),
                 "Total `.md` files found on disk under `tasks/`, `docs/`, `sprints/`,\n"
                 "and `milestones/`.")
          .field("orphaned_rows", Kind::u64(),
                 "`files_meta` rows whose backing file no longer exists on disk.")
          .field("missing_from_index", Kind::u64(),
                 "Disk files with no `files_meta` row (never indexed or pruned from the cache).")
          .field("stale_rows", Kind::u64(),
                 "`files_meta` rows where the stored `mtime_ns` differs from the current\n"
                 "filesystem mtime (potentially stale — content may or may not have changed).")
          .field("last_indexed_at", Kind::optional(Kind::timestamp()),
                 "Latest `last_indexed_at` timestamp across all `files_meta` rows.")
          .field("db_size_bytes", Kind::u64(), "File size of the SQLite database on disk in bytes.");
  return record;
}

}  // namespace vostrel::index::admin
