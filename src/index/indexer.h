// The handle on one project's index database: one SQLite connection behind
// one mutex (the index mutex), shared by every copy of the handle. It opens
// and migrates the database, re-indexes single files or lists of them
// incrementally (by content hash), rebuilds the whole index and removes a
// file's rows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "fs/write_lock.h"
#include "index/sqlite.h"
#include "project/project.h"

namespace vostrel::index::indexer {

// The kinds of file the index holds, each with its own row writer.
enum class FileKind { Task, Doc, Sprint, Milestone, Epic };

// One file to re-index: its kind and its path as native text.
struct KindedPath {
  FileKind kind;
  std::string path;
};

// The result of a full rebuild.
struct ReindexStats {
  std::uint64_t duration_ms = 0;  // start of the rebuild to the end of its commit
  std::uint32_t tasks = 0;        // task files indexed
  std::uint32_t docs = 0;         // document files indexed
  std::uint32_t errors = 0;       // files of any kind that failed and were recorded as failed
};

class Indexer {
  struct State;

 public:
  // The index mutex held, with the connection. While a Connection is alive
  // the caller must not call an Indexer method that takes the mutex itself
  // (it is not recursive). If an exception unwinds through it, the handle is
  // marked poisoned and every later `lock` fails.
  class Connection {
   public:
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&&) = delete;
    Connection(const Connection&) = delete;
    ~Connection();

    sqlite::Database& db() { return *db_; }
    sqlite::Database* operator->() { return db_; }

   private:
    friend class Indexer;
    Connection(std::shared_ptr<State> state, std::unique_lock<std::mutex> lock);

    std::shared_ptr<State> state_;  // keeps the connection alive; released after the lock
    std::unique_lock<std::mutex> lock_;
    sqlite::Database* db_;
    int exceptions_at_lock_;
  };

  // The index of the project at `root`: `<root>/.vostrel/index.db`.
  static std::filesystem::path path_of(const std::filesystem::path& root);

  // Opens the project's index (`path_of(root)`) with `open_at`, which creates
  // `<root>/.vostrel` (mode 0777 before umask) when missing. A `.vostrel`
  // that is not itself a folder (a link, dangling or not, included) is
  // refused first, with fs::real_folder_or_nothing's error.
  static Result<Indexer> open(const std::filesystem::path& root);

  // Creates the parent folder when missing (FS error naming it), refuses a
  // database or companion file that is not a regular file (check_own_files,
  // its errors), opens the database (read-write, created when missing, URI
  // names, no SQLite connection mutex, no link on the way followed, busy
  // timeout 5000 ms; INDEX "open {path}: {sqlite}") and applies the pending
  // migrations (their INDEX error). ":memory:" opens a private in-memory
  // index. When this process cannot change the index (read_only_because:
  // its folder lies on a file system mounted read-only, or its folder's or
  // database's permissions do not let it write), the database is opened for
  // reading only instead, as schema::open_read_only describes (its errors):
  // reads work, and every write fails.
  static Result<Indexer> open_at(const std::filesystem::path& db_path);

  // Indexes a newly created project (`init`): as `open` followed by
  // `full_reindex`, with the same result and errors, but while nothing is at
  // `<root>/.vostrel/index.db` (nor a WAL beside it) the index is built in a
  // temporary file beside it (see fs::atomic::create_temp_beside), with its
  // journal in memory and unsynced writes, then synced and moved into place
  // only when still nothing is there. On failure the temporary file is
  // removed and the index path holds nothing; an index that appeared
  // meanwhile is rebuilt where it is. Before anything is built, the index's
  // files are checked as `open` checks them (its errors, nothing created),
  // what copies or builds killed halfway left beside the index path is
  // removed (remove_left_over_temp_files), and the index's files that
  // another folder shares are made the project's own (unshare_files, its
  // errors). Errors besides those of `open` and `full_reindex`: FS for the
  // temporary file or the move (FS naming the folder when it cannot be
  // synced after the move: the index is in place). The caller holds the
  // project's write lock (fs::write_lock), so no other build is running; an
  // index already at the index path is rebuilt where it is.
  static Result<ReindexStats> index_new_project(const project::Project& project);

  // Builds the index of a project that has none (a fresh clone, a deleted
  // index) as index_new_project does, holding the project's write lock
  // (fs::write_lock::take with `wait`), after refusing a `.vostrel` that is
  // not itself a folder as `open` does. When something is at the index path
  // it does nothing but look (one lstat; `open` then judges what it is), and
  // nothing either when another process built the index while this one
  // waited for the lock. Errors: when this process cannot write in the index
  // folder (cannot_write: a read-only file system, or no permission), so no
  // index can be built there, FS naming the index path with that
  // operating-system error and the text "index could not be built: "
  // followed by its text; those of fs::write_lock::take and
  // index_new_project.
  static Status index_if_missing(const project::Project& project, const fs::write_lock::Wait& wait);

  // Makes the index's files the project's own before anything opens them
  // for writing: when the database or a companion of it has another name
  // too (any_shared: a hard link left by `cp -al` or a snapshot, so that
  // another folder's index is the same file), each such file is replaced by
  // a private copy of itself (unshare_files), holding the project's write
  // lock (fs::write_lock::take with `wait`), after removing what copies or
  // builds killed halfway left beside the index
  // (remove_left_over_temp_files). The copy holds what the index
  // held, audit log and idempotency keys included; the other names keep the
  // original, which nothing here writes. A `.vostrel` that is not itself a
  // folder is refused first, as `open` refuses it. Nothing is done when no
  // file is shared (a few lstat calls), when another process made them the
  // project's own while this one waited, or when this process cannot change
  // the index (read_only_because): `open` then opens it for reading only,
  // so nothing is written to it. Errors: those of fs::write_lock::take and
  // unshare_files.
  static Status own_shared_files(const project::Project& project, const fs::write_lock::Wait& wait);

  // Rebuilds the index in place when it was built for another folder than
  // the project's root (the project was moved, renamed or copied, and its
  // rows name the files of the folder it came from). Noticing it reads the
  // folder the index records as built for (built_for::read) and no Markdown
  // file; the record holds the canonical root, so one folder reached by two
  // paths is never rebuilt, and a copy is known as one even when no file
  // row is left in it. An index from before the record is judged by its
  // rows instead, in two look-ups of the rows with the least and the
  // greatest key: rows keyed under the project's root are its own (the
  // root is then recorded, holding the project's write lock), rows keyed
  // elsewhere also tell the folder the index was built for (where a file's
  // key could be read under two folders, the longer one), and an index
  // without file rows counts as built for another folder, whose name it
  // does not tell. First, in one transaction, the audit log is re-rooted
  // from that folder to the project's root (audit_log::reroot; skipped when
  // the folder is not told), so each file's history follows it, and every
  // idempotency key is cleared (their stored results name the other
  // folder's files, so a retried call runs again); then the derived tables
  // are rebuilt (`full_reindex`, which records the project's root). Before
  // both, what copies or builds of the index killed halfway left beside it
  // is removed (remove_left_over_temp_files). All of it holds the project's
  // write lock (fs::write_lock::take with `wait`), and is skipped when
  // another process rebuilt the index while this one waited for the lock.
  // When this process cannot change the index (read_only_because), an index
  // that tells no other folder is read as it is, nothing written.
  // Errors: when this process cannot change an index that names another
  // folder (read_only_because), FS naming the database with that
  // operating-system error and the text "index built for another folder
  // could not be rebuilt: " followed by its text; those of
  // fs::write_lock::take and full_reindex; INDEX for the look-ups, the
  // recording, the re-rooting and the clearing (the index as it was).
  Status rebuild_if_built_elsewhere(const project::Project& project, const fs::write_lock::Wait& wait) const;

  // The database path as given to `open_at`.
  const std::filesystem::path& db_path() const { return db_path_; }

  // Takes the index mutex for a group of statements. INTERNAL
  // "index mutex poisoned: {}" when the handle is poisoned.
  Result<Connection> lock() const;

  // Re-index one file of the kind, incrementally: true when its rows were
  // rewritten (also when a failure was recorded: its entity row is removed
  // and files_meta says parsed_ok 0), false when its bytes are unchanged
  // since its last successful parse (only last_indexed_at moves) or since it
  // failed, and it fails again. A file fails when it does not parse, when a
  // checklist item id of it is another task's, or when it is a task file
  // whose id a file listed before it holds (`<tasks>/<id>.md` first, then
  // listing order; a task file listed after it that holds the id is then
  // recorded as not listed); files_meta records why (and the id held twice).
  // Rows are keyed by the path text exactly as given (pass the absolute path
  // under the canonical root). Errors: FS when the file cannot be read, INDEX
  // for the database, INTERNAL for a poisoned mutex; nothing changes then.
  // Each takes the index mutex itself. Tasks and documents use the project's
  // name as the default `project` column; the others ignore the project.
  Result<bool> upsert_task_path(const project::Project& project, const std::filesystem::path& path) const;
  Result<bool> upsert_doc_path(const project::Project& project, const std::filesystem::path& path) const;
  Result<bool> upsert_sprint_path(const project::Project& project, const std::filesystem::path& path) const;
  Result<bool> upsert_milestone_path(const project::Project& project,
                                     const std::filesystem::path& path) const;
  Result<bool> upsert_epic_path(const project::Project& project, const std::filesystem::path& path) const;

  // Re-indexes every file, in order, exactly as the `upsert_*_path` of its
  // kind would, and answers how many of them that reported as re-indexed.
  // Worker threads read and hash the files ahead to find the unchanged ones
  // (a changed file is read again under the mutex); the rows are written in
  // transactions of a few hundred files, each taking and releasing the
  // index mutex, so other holders run between them. A file gone since the
  // listing has its rows removed and does not count. A file that is there
  // but cannot be read (over the read bound, no permission, not a regular
  // file) has its rows removed and the read's error recorded in files_meta
  // with parsed_ok 0, and counts as re-indexed unless it failed so before.
  // Every file recorded as failed raises a warning through index::events.
  // Any other failure (the database) ends it with that failure: the files
  // before it stay re-indexed, the failing file changes nothing.
  Result<std::uint64_t> upsert_paths(const project::Project& project,
                                     const std::vector<KindedPath>& files) const;

  // Empties every derived table and re-derives it from the Markdown files of
  // the five entity folders under the project root, in one transaction
  // that also records the root as the folder the index is built for
  // (built_for::record; audit log, idempotency keys and schema versions are
  // left alone). A file that cannot be read although it is there (over the
  // read bound, no permission, not a regular file), fails to parse or fails
  // to index (as `upsert_task_path` tells, two task files of one id
  // included) is recorded in files_meta with parsed_ok 0 (size 0 and no
  // hash when it was not read), counted in `errors` and reported through
  // index::events with its kind's warning; the others are indexed. A listed
  // file gone since the listing gets no rows. A database failure (INDEX)
  // aborts and leaves the index as it was; so does a folder under one of
  // the five that cannot be listed (walk::list_md_texts: FS naming it),
  // found before anything is emptied. Takes the mutex itself.
  Result<ReindexStats> full_reindex(const project::Project& project) const;

  // Deletes every derived row keyed by `path` (tasks with their child rows
  // and outgoing wikilinks, docs, sprints, milestones, epics, files_meta).
  // An unknown path changes nothing. Takes the mutex itself.
  Status remove_path(const std::filesystem::path& path) const;

  // Lists again the task files recorded as not listed because another file
  // held their id, whose id no task row holds any longer (the listed file
  // was removed or took another id): upsert_paths of those files, so one of
  // each id is listed, with its count and errors. Takes the mutex itself.
  Result<std::uint64_t> list_unheld_task_files(const project::Project& project) const;

 private:
  Indexer(std::filesystem::path db_path, std::shared_ptr<State> state);

  std::filesystem::path db_path_;
  std::shared_ptr<State> state_;
};

}  // namespace vostrel::index::indexer
