// Incremental re-indexing of named files, one at a time or a list of them
// in batches, and the removal of a file's rows.
#include "index/indexer.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fs/read.h"
#include "index/file_kinds.h"
#include "index/files_meta.h"
#include "index/ordered_pool.h"
#include "index/read_ahead.h"
#include "index/rows.h"
#include "index/unindexed_files.h"
#include "timestamp/timestamp.h"

namespace vostrel::index::indexer {

namespace fs = std::filesystem;

namespace {

// How many files one transaction of `upsert_paths` re-indexes: enough that
// the commits cost little, few enough that the index mutex is held only for
// a few milliseconds at a time.
constexpr std::size_t kUpsertBatch = 512;

// Removes the rows of `kind` keyed `key`, inside the caller's transaction.
Status delete_rows_of(sqlite::Database& db, const Kind& kind, std::string_view key) {
  if (&kind == &kTask) return delete_task_row_at(db, key);
  return sqlite::run_cached(db, kind.delete_by_path, key);
}

// Removes every row keyed `key`, of any kind, files_meta included, inside the
// caller's transaction.
Status remove_rows(sqlite::Database& db, std::string_view key) {
  if (auto st = delete_task_row_at(db, key); !st) return st;
  for (std::string_view sql : {"DELETE FROM docs WHERE path = ?1", "DELETE FROM sprints WHERE path = ?1",
                               "DELETE FROM milestones WHERE path = ?1", "DELETE FROM epics WHERE path = ?1",
                               "DELETE FROM files_meta WHERE path = ?1"}) {
    if (auto st = sqlite::run_cached(db, sql, key); !st) return st;
  }
  return {};
}

// Removes the rows of the file at `path` and records `failure` in its
// files_meta row (parsed_ok 0), inside the caller's transaction.
Status record_failed_file(sqlite::Database& db, const Kind& kind, const fs::path& path, std::uint64_t size,
                          std::string_view hash, const VostrelError& failure, std::string_view now) {
  if (auto st = delete_rows_of(db, kind, path_text(path)); !st) return st;
  return upsert_files_meta(db, path, kind.name, size, hash, false, error_message(failure), now);
}

// What re-indexing one file came to.
struct Reindexed {
  // Its rows or its recorded failure changed: false for a file whose bytes
  // are unchanged since it was indexed, or since it failed as it fails again.
  bool changed = false;
  // Its rows were written: it parsed, and it is listed.
  bool indexed = false;
  // Recorded as failed: the failure, and the kind's warning for it.
  std::optional<VostrelError> failure;
  std::string_view warning;
  // A task file recorded as not listed by this re-index (see Written).
  std::optional<NotListed> not_listed;
};

// Raises the warnings of what `reindexed` recorded for the file at `path`.
void warn(const fs::path& path, const Reindexed& reindexed) {
  if (reindexed.failure) warn_failed(reindexed.warning, path, *reindexed.failure);
  warn_not_listed(reindexed.not_listed);
}

// What the rows of one project's files are written with, besides the file.
struct Target {
  std::string_view project_name;
  std::string root;  // the row key of the project root

  explicit Target(const project::Project& project)
      : project_name(project.record.name), root(path_text(project.root)) {}
};

// Writes the rows of a file whose content changed or whose last parse failed,
// inside the caller's transaction: its rows when it parses and can be
// indexed, otherwise its rows removed and the failure recorded in
// files_meta. A failure of the index may leave part of the rows written.
Result<Reindexed> write_changed(sqlite::Database& db, const Kind& kind, const Target& target,
                                const fs::path& path, std::string bytes, const std::string& hash,
                                std::string_view now) {
  PreparedFile file = prepare(kind, path, std::move(bytes), hash);
  const std::uint64_t size = file.bytes.size();
  const auto failed = [&](const VostrelError& failure, std::string_view warning) -> Result<Reindexed> {
    if (auto st = record_failed_file(db, kind, path, size, hash, failure, now); !st) return fail(st.error());
    return Reindexed{
        .changed = true, .indexed = false, .failure = failure, .warning = warning, .not_listed = {}};
  };
  if (!file.parsed) return failed(file.parsed.error(), kind.parse_warning);
  auto savepoint = sqlite::Savepoint::begin(db);
  if (!savepoint) return fail(savepoint.error());
  const FileInput input{.project_name = target.project_name,
                        .root = target.root,
                        .path = path,
                        .size = size,
                        .hash = hash,
                        .now = now};
  auto written = kind.write(db, input, *file.parsed);
  if (!written && fails_alone(written.error())) {
    savepoint->rollback();
    return failed(written.error(), kind.index_warning);
  }
  if (!written) return fail(written.error());
  if (auto st = savepoint->release(); !st) return fail(st.error());
  return Reindexed{.changed = true,
                   .indexed = written->listed,
                   .failure = {},
                   .warning = {},
                   .not_listed = std::move(written->not_listed)};
}

// Re-indexes one file inside the caller's transaction, with the index mutex
// held: it is read now, so that what is written is what the file holds while
// no other holder of the mutex can index it. A failure may leave part of the
// rows written.
Result<Reindexed> reindex_locked(sqlite::Database& db, const Kind& kind, const Target& target,
                                 const fs::path& path, std::string_view now) {
  auto bytes = vostrel::fs::read::read_file(path, vostrel::fs::read::kMarkdownLimit);
  if (!bytes) return fail(bytes.error());
  const std::string key = path_text(path);
  const std::string hash = content_hash(*bytes);
  auto unchanged = touch_if_unchanged(db, key, hash, now);
  if (!unchanged) return fail(unchanged.error());
  if (*unchanged) return Reindexed{};
  // A file that failed with these same bytes is indexed again, since what it
  // failed on may lie in another file (the id or a checklist item it
  // shares), but it counts as changed only once it is indexed.
  auto failed_before = failed_unchanged(db, key, hash);
  if (!failed_before) return fail(failed_before.error());
  auto reindexed = write_changed(db, kind, target, path, std::move(*bytes), hash, now);
  if (reindexed && *failed_before && !reindexed->indexed) reindexed->changed = false;
  return reindexed;
}

// As reindex_locked, for a file of a listing: when it is gone since, its rows
// are removed, as if it had not been listed (unchanged); when it is there but
// cannot be read, its rows are removed and the read's error recorded in
// files_meta (changed unless it failed so before).
Result<Reindexed> reindex_listed(sqlite::Database& db, const Kind& kind, const Target& target,
                                 const fs::path& path, std::string_view now) {
  auto reindexed = reindex_locked(db, kind, target, path, now);
  if (reindexed || reindexed.error().kind() != error::ErrorKind::Fs) return reindexed;
  const VostrelError failure = reindexed.error();
  const std::string key = path_text(path);
  if (vanished(failure)) {
    if (auto st = remove_rows(db, key); !st) return fail(st.error());
    return Reindexed{};
  }
  auto failed_before = failed_unchanged(db, key, "");
  if (!failed_before) return fail(failed_before.error());
  if (auto st = record_failed_file(db, kind, path, 0, "", failure, now); !st) return fail(st.error());
  return Reindexed{.changed = !*failed_before,
                   .indexed = false,
                   .failure = failure,
                   .warning = kind.parse_warning,
                   .not_listed = {}};
}

Result<bool> reindex_file(const Indexer& indexer, const Kind& kind, const project::Project& project,
                          const fs::path& path) {
  const std::string now = timestamp::format_index(timestamp::now());
  const Target target(project);
  auto conn = indexer.lock();
  if (!conn) return fail(conn.error());
  sqlite::Database& db = conn->db();
  auto tx = sqlite::Transaction::begin_immediate(db);
  if (!tx) return fail(tx.error());
  auto reindexed = reindex_locked(db, kind, target, path, now);
  if (!reindexed) return fail(reindexed.error());
  if (auto st = tx->commit(); !st) return fail(st.error());
  return reindexed->changed;
}

}  // namespace

Result<bool> Indexer::upsert_task_path(const project::Project& project, const fs::path& path) const {
  return reindex_file(*this, kTask, project, path);
}

Result<bool> Indexer::upsert_doc_path(const project::Project& project, const fs::path& path) const {
  return reindex_file(*this, kDoc, project, path);
}

Result<bool> Indexer::upsert_sprint_path(const project::Project& project, const fs::path& path) const {
  return reindex_file(*this, kSprint, project, path);
}

Result<bool> Indexer::upsert_milestone_path(const project::Project& project, const fs::path& path) const {
  return reindex_file(*this, kMilestone, project, path);
}

Result<bool> Indexer::upsert_epic_path(const project::Project& project, const fs::path& path) const {
  return reindex_file(*this, kEpic, project, path);
}

Result<std::uint64_t> Indexer::upsert_paths(const project::Project& project,
                                            const std::vector<KindedPath>& files) const {
  // Only the hash goes to the writer: a changed file is read again under the
  // mutex, and the bytes are freed by the thread that read them, which keeps
  // the writer out of that thread's allocator locks.
  using Hash = Result<std::string>;
  const std::function<Hash(std::size_t)> read = [&](std::size_t i) -> Hash {
    auto bytes = vostrel::fs::read::read_file(files[i].path, vostrel::fs::read::kMarkdownLimit);
    if (!bytes) return fail(bytes.error());
    return content_hash(*bytes);
  };

  // The open transaction with the mutex held; the transaction ends first.
  struct Batch {
    Connection conn;
    std::optional<sqlite::Transaction> tx;
    std::string now;  // the files touched in one transaction share its time
    std::size_t files = 0;
  };
  std::optional<Batch> batch;
  const auto end_batch = [&]() -> Status {
    Status committed = batch->tx->commit();
    batch.reset();
    return committed;
  };
  std::uint64_t reindexed = 0;
  const Target target(project);
  const auto reindex = [&](std::size_t i, const Hash& hash) -> Status {
    if (!hash && hash.error().kind() != error::ErrorKind::Fs) return fail(hash.error());
    if (!batch) {
      auto conn = lock();
      if (!conn) return fail(conn.error());
      auto tx = sqlite::Transaction::begin_immediate(conn->db());
      if (!tx) return fail(tx.error());
      batch.emplace(Batch{std::move(*conn), std::move(*tx), timestamp::format_index(timestamp::now())});
    }
    sqlite::Database& db = batch->conn.db();
    const std::string& now = batch->now;
    bool unchanged = false;
    if (hash) {
      auto touched = touch_if_unchanged(db, native_path_text(files[i].path), *hash, now);
      if (!touched) return fail(touched.error());
      unchanged = *touched;
    }
    if (!unchanged) {
      // The bytes read ahead only showed that the file changed (or could not
      // be read). It is read again under the mutex, as the single re-index
      // reads it: another holder may have rewritten and indexed it since.
      // Only a changed file needs a savepoint: a failure undoes its rows
      // alone.
      auto savepoint = sqlite::Savepoint::begin(db);
      if (!savepoint) return fail(savepoint.error());
      const fs::path path = files[i].path;
      auto changed = reindex_listed(db, kind_of(files[i].kind), target, path, now);
      if (!changed) return fail(changed.error());
      if (auto st = savepoint->release(); !st) return st;
      warn(path, *changed);
      if (changed->changed) ++reindexed;
    }
    if (++batch->files == kUpsertBatch) return end_batch();
    return {};
  };
  Status outcome;
  const std::function<bool(std::size_t, Hash&)> write = [&](std::size_t i, Hash& hash) {
    outcome = reindex(i, hash);
    return outcome.has_value();
  };
  Status run = ordered_pool::for_each_ordered(files.size(), prepare_workers(4), kPrepareWindow, read, write);
  if (outcome) outcome = std::move(run);
  // The files before a failure stay re-indexed.
  if (batch) {
    if (auto st = end_batch(); !st && outcome) outcome = fail(st.error());
  }
  if (!outcome) return fail(outcome.error());
  return reindexed;
}

Status Indexer::remove_path(const fs::path& path) const {
  auto conn = lock();
  if (!conn) return fail(conn.error());
  sqlite::Database& db = conn->db();
  auto tx = sqlite::Transaction::begin_immediate(db);
  if (!tx) return fail(tx.error());
  if (auto st = remove_rows(db, path_text(path)); !st) return st;
  return tx->commit();
}

Result<std::uint64_t> Indexer::list_unheld_task_files(const project::Project& project) const {
  std::vector<KindedPath> files;
  {
    auto conn = lock();
    if (!conn) return fail(conn.error());
    auto paths = unindexed_files::without_listed_holder(conn->db());
    if (!paths) return fail(paths.error());
    for (std::string& path : *paths) files.push_back({FileKind::Task, std::move(path)});
  }
  if (files.empty()) return 0;
  return upsert_paths(project, files);
}

}  // namespace vostrel::index::indexer
