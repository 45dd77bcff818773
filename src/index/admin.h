// Index health: how far the index agrees with the Markdown files on disk.
#pragma once

#include <cstdint>
#include <optional>

#include "error/error.h"
#include "index/indexer.h"
#include "json/record.h"
#include "project/project.h"
#include "timestamp/timestamp.h"

namespace vostrel::index::admin {

struct AdminIndexStats {
  std::uint64_t tasks_indexed = 0;       // rows of `tasks`
  std::uint64_t docs_indexed = 0;        // rows of `docs`
  std::uint64_t files_on_disk = 0;       // .md files under tasks/, docs/, sprints/, milestones/
  std::uint64_t orphaned_rows = 0;       // files_meta rows whose file is not on disk
  std::uint64_t missing_from_index = 0;  // files on disk without a files_meta row
  std::uint64_t stale_rows = 0;          // parsed rows whose stored mtime differs from the file's
  std::optional<timestamp::Timestamp> last_indexed_at;  // latest files_meta.last_indexed_at
  std::uint64_t db_size_bytes = 0;                      // the main database file; 0 when unreadable
};

// The record description "AdminIndexStats" of the JSON Schemas (published
// only; the statistics are written by the commands that show them).
const json::Record& admin_index_stats_record();

// Computes the statistics with the index mutex held for the whole call (walks
// and file metadata reads included); reads only. Epic files and rows are left
// out of the comparison. Errors: INDEX for the database, INTERNAL
// "index mutex poisoned: {}"; FS naming a folder under one of the compared
// ones that cannot be listed (walk::list_md_texts).
Result<AdminIndexStats> query_admin_stats(const indexer::Indexer& indexer, const project::Project& project);

}  // namespace vostrel::index::admin
