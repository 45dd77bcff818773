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
#include "timestamp/timestamp.h"

namespace vostrel::index::indexer {

namespace fs = std::filesystem;

namespace {

// How many files one transaction of `upsert_paths` re-indexes: enough that
// the commits cost little, few enough that the index mutex is held only for
// a few milliseconds at a time.
constexpr std::size_t kUpsertBatch = 512;

// Removes the outgoing wikilinks of the task row keyed by `key`, if any
// (the table has no cascade).
Status delete_task_wikilinks(sqlite::Database& db, std::string_view key) {
  return sqlite::run_cached(
      db, "DELETE FROM wikilinks WHERE src_id IN (SELECT id FROM tasks WHERE path = ?1)", key);
}

// Removes the rows of the file at `path` and records `failure` in its
// files_meta row (parsed_ok 0), inside the caller's transaction.
Status record_failed_file(sqlite::Database& db, const Kind& kind, const fs::path& path, std::uint64_t size,
                          std::string_view hash, const VostrelError& failure, std::string_view now) {
  const std::string key = path_text(path);
  if (&kind == &kTask) {
    if (auto st = delete_task_wikilinks(db, key); !st) return st;
  }
  if (auto st = sqlite::run_cached(db, kind.delete_by_path, key); !st) return st;
  return upsert_files_meta(db, path, kind.name, size, hash, false, error_message(failure), now);
}

// Writes the rows of a file whose content changed or whose last parse failed,
// inside the caller's transaction: its rows when it parses, otherwise its
// rows removed and the failure recorded in files_meta. A failure may leave
// part of the rows written.
Status write_changed(sqlite::Database& db, const Kind& kind, std::string_view project_name,
                     const fs::path& path, std::string bytes, const std::string& hash, std::string_view now) {
  PreparedFile file = prepare(kind, path, std::move(bytes), hash);
  if (file.parsed) {
    const FileInput input{project_name, path, file.bytes.size(), hash, now};
    return kind.write(db, input, *file.parsed);
  }
  return record_failed_file(db, kind, path, file.bytes.size(), hash, file.parsed.error(), now);
}

// Re-indexes one file inside the caller's transaction, with the index mutex
// held: it is read now, so that what is written is what the file holds while
// no other holder of the mutex can index it. True when its rows were
// rewritten. A failure may leave part of the rows written.
Result<bool> reindex_locked(sqlite::Database& db, const Kind& kind, std::string_view project_name,
                            const fs::path& path, std::string_view now) {
  auto bytes = vostrel::fs::read::read_file(path, vostrel::fs::read::kMarkdownLimit);
  if (!bytes) return fail(bytes.error());
  const std::string hash = content_hash(*bytes);
  auto unchanged = touch_if_unchanged(db, path_text(path), hash, now);
  if (!unchanged) return fail(unchanged.error());
  if (*unchanged) return false;
  if (auto st = write_changed(db, kind, project_name, path, std::move(*bytes), hash, now); !st) {
    return fail(st.error());
  }
  return true;
}

Result<bool> reindex_file(const Indexer& indexer, const Kind& kind, std::string_view project_name,
                          const fs::path& path) {
  const std::string now = timestamp::format_index(timestamp::now());
  auto conn = indexer.lock();
  if (!conn) return fail(conn.error());
  sqlite::Database& db = conn->db();
  auto tx = sqlite::Transaction::begin_immediate(db);
  if (!tx) return fail(tx.error());
  auto changed = reindex_locked(db, kind, project_name, path, now);
  if (!changed) return fail(changed.error());
  if (auto st = tx->commit(); !st) return fail(st.error());
  return *changed;
}

}  // namespace

Result<bool> Indexer::upsert_task_path(const project::Project& project, const fs::path& path) const {
  return reindex_file(*this, kTask, project.record.name, path);
}

Result<bool> Indexer::upsert_doc_path(const project::Project& project, const fs::path& path) const {
  return reindex_file(*this, kDoc, project.record.name, path);
}

Result<bool> Indexer::upsert_sprint_path(const project::Project&, const fs::path& path) const {
  return reindex_file(*this, kSprint, {}, path);
}

Result<bool> Indexer::upsert_milestone_path(const project::Project&, const fs::path& path) const {
  return reindex_file(*this, kMilestone, {}, path);
}

Result<bool> Indexer::upsert_epic_path(const project::Project&, const fs::path& path) const {
  return reindex_file(*this, kEpic, {}, path);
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
  const std::string& project_name = project.record.name;
  const auto reindex = [&](std::size_t i, const Hash& hash) -> Status {
    if (!hash && !recorded_as_failed(hash.error())) return fail(hash.error());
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
      const Kind& kind = kind_of(files[i].kind);
      const fs::path path = files[i].path;
      auto changed = reindex_locked(db, kind, project_name, path, now);
      if (!changed && recorded_as_failed(changed.error())) {
        const Status recorded = record_failed_file(db, kind, path, 0, "", changed.error(), now);
        changed = recorded ? Result<bool>(true) : fail(recorded.error());
      }
      if (!changed) return fail(changed.error());
      if (auto st = savepoint->release(); !st) return st;
      if (*changed) ++reindexed;
    }
    if (++batch->files == kUpsertBatch) return end_batch();
    return {};
  };
  Status outcome;
  const std::function<bool(std::size_t, Hash&)> write = [&](std::size_t i, Hash& hash) {
    outcome = reindex(i, hash);
    return outcome.has_value();
  };
  ordered_pool::for_each_ordered(files.size(), prepare_workers(4), kPrepareWindow, read, write);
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
  const std::string key = path_text(path);
  if (auto st = delete_task_wikilinks(db, key); !st) return st;
  for (std::string_view sql :
       {"DELETE FROM tasks WHERE path = ?1", "DELETE FROM docs WHERE path = ?1",
        "DELETE FROM sprints WHERE path = ?1", "DELETE FROM milestones WHERE path = ?1",
        "DELETE FROM epics WHERE path = ?1", "DELETE FROM files_meta WHERE path = ?1"}) {
    if (auto st = sqlite::run_cached(db, sql, key); !st) return st;
  }
  return tx->commit();
}

}  // namespace vostrel::index::indexer
