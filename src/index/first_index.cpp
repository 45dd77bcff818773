// Indexing a project that has no index yet (a new project, a fresh clone):
// the index is built in a file that nobody else can have open yet, without
// the costs that keep a shared database safe, and put in place once
// finished.

#include <functional>
#include <string>
#include <system_error>

#include "fs/atomic.h"
#include "fs/folder.h"
#include "fs/something_at.h"
#include "index/index_files.h"
#include "index/indexer.h"
#include "index/write_access.h"

namespace vostrel::index::indexer {

namespace fs = std::filesystem;

namespace {

// Sets the connection's journal mode to `mode` ("memory", "wal"). SQLite
// answers the mode in force rather than failing when it cannot switch: INDEX
// "journal mode stays {mode in force}" then.
Status set_journal_mode(sqlite::Database& db, const std::string& mode) {
  auto pragma = db.prepare("PRAGMA journal_mode = " + mode);
  if (!pragma) return fail(pragma.error());
  auto row = pragma->step();
  if (!row) return fail(row.error());
  const std::string now = *row ? pragma->column_text(0) : std::string();
  if (now != mode) return fail(VostrelError::index("journal mode stays " + now));
  return {};
}

// Runs `run` on the indexer's connection, under its mutex.
Status on_connection(const Indexer& indexer, const std::function<Status(sqlite::Database&)>& run) {
  auto conn = indexer.lock();
  if (!conn) return fail(conn.error());
  return run(conn->db());
}

// Migrates the empty database at `path` and rebuilds it from the project's
// files. Until its commit the rebuild keeps its journal in memory and writes
// pages without syncing them: a failure leaves a file that is thrown away,
// and savepoints still undo a file whose rows cannot be written. The file is
// left in WAL mode, as every index is, and closed.
Result<ReindexStats> build_at(const fs::path& path, const project::Project& project) {
  auto indexer = Indexer::open_at(path);
  if (!indexer) return fail(indexer.error());
  auto unsynced = on_connection(*indexer, [](sqlite::Database& db) -> Status {
    if (auto st = set_journal_mode(db, "memory"); !st) return st;
    return db.exec("PRAGMA synchronous = OFF");
  });
  if (!unsynced) return fail(unsynced.error());
  auto stats = indexer->full_reindex(project);
  if (!stats) return fail(stats.error());
  auto wal = on_connection(*indexer, [](sqlite::Database& db) { return set_journal_mode(db, "wal"); });
  if (!wal) return fail(wal.error());
  return stats;
}

// The rebuild of the index that is already at the project's index path.
Result<ReindexStats> rebuild_in_place(const project::Project& project) {
  auto indexer = Indexer::open(project.root);
  if (!indexer) return fail(indexer.error());
  return indexer->full_reindex(project);
}

}  // namespace

Result<ReindexStats> Indexer::index_new_project(const project::Project& project) {
  const fs::path target = path_of(project.root);
  const fs::path folder = target.parent_path();
  if (auto own = vostrel::fs::real_folder_or_nothing(folder); !own) return fail(own.error());
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(VostrelError::fs(folder, ec));
  if (auto own = check_own_files(target); !own) return fail(own.error());
  remove_left_over_temp_files(target);
  // An index or WAL already there may be another folder's too: it is
  // rebuilt or replayed below only once it is this project's own.
  if (auto own = unshare_files(target); !own) return fail(own.error());
  // A WAL left beside a missing database would be replayed into the new one.
  if (vostrel::fs::something_at(target) || vostrel::fs::something_at(target.native() + "-wal"))
    return rebuild_in_place(project);
  auto temp = vostrel::fs::atomic::create_temp_beside(target);
  if (!temp) return fail(temp.error());
  auto stats = build_at(*temp, project);
  if (!stats) {
    remove_database(*temp);
    return fail(stats.error());
  }
  auto installed = vostrel::fs::atomic::sync_then_install_new(*temp, target);
  // An index that appeared meanwhile is someone else's: it is rebuilt where it is.
  if (!installed && installed.error().os_error() == std::errc::file_exists) return rebuild_in_place(project);
  if (!installed) return fail(installed.error());
  return stats;
}

Status Indexer::index_if_missing(const project::Project& project, const vostrel::fs::write_lock::Wait& wait) {
  const fs::path target = path_of(project.root);
  // The write lock lies beside the index: neither may be reached through a link.
  if (auto own = vostrel::fs::real_folder_or_nothing(target.parent_path()); !own) return fail(own.error());
  if (vostrel::fs::something_at(target)) return {};
  if (auto why = cannot_write(target.parent_path())) {
    return fail(unwritable_index(target, *why, "index could not be built"));
  }
  auto lock = vostrel::fs::write_lock::take(project.root, wait);
  if (!lock) return fail(lock.error());
  // Two commands opening a fresh clone at once build it once.
  if (vostrel::fs::something_at(target)) return {};
  auto stats = index_new_project(project);
  if (!stats) return fail(stats.error());
  return {};
}

}  // namespace vostrel::index::indexer
