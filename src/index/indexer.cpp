#include "index/indexer.h"

#include <sys/statvfs.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <thread>
#include <unordered_set>
#include <utility>
#include <variant>
#include <system_error>
#include <vector>

#include "fs/read.h"
#include "index/events.h"
#include "index/files_meta.h"
#include "index/ordered_pool.h"
#include "index/rows.h"
#include "index/schema.h"
#include "index/walk.h"
#include "parser/reader.h"
#include "timestamp/timestamp.h"
#include "unicode/unicode.h"

namespace vostrel::index::indexer {

namespace fs = std::filesystem;

struct Indexer::State {
  explicit State(sqlite::Database database) : db(std::move(database)) {}
  std::mutex mutex;
  bool poisoned = false;
  sqlite::Database db;
};

namespace {

// One file of a kind, parsed.
using Parsed = std::variant<parser::task::TaskFile, parser::doc::DocFile, parser::sprint::SprintFile,
                            parser::milestone::MilestoneFile, parser::epic::EpicFile>;

// A file read, hashed and parsed: everything its rows need but the database.
struct PreparedFile {
  fs::path path;
  std::string bytes;
  std::string hash;
  std::string decoded;  // the bytes with invalid UTF-8 replaced, when they needed it
  std::int64_t mtime_ns = 0;  // read with the bytes, for a rebuild's files_meta row
  Result<Parsed> parsed = fail(VostrelError::internal("not parsed"));
};

// What a row writer needs besides the parsed file.
struct FileInput {
  std::string_view project_name;
  const fs::path& path;
  std::uint64_t size;
  std::string_view hash;
  std::string_view now;
  // In a rebuild, the task ids written so far (a task whose id is not among
  // them has no rows to replace) and the file's mtime.
  std::unordered_set<std::string>* task_ids_seen = nullptr;
  std::int64_t mtime_ns = 0;
};

using ParseFn = Result<Parsed> (*)(std::string_view text, const fs::path& path);
using WriteFn = Status (*)(sqlite::Database&, const FileInput&, const Parsed&);

template <class File>
Result<Parsed> as_parsed(Result<File> parsed) {
  if (!parsed) return fail(parsed.error());
  return Parsed(std::move(*parsed));
}

Status write_task(sqlite::Database& db, const FileInput& in, const Parsed& parsed) {
  const auto& task = std::get<parser::task::TaskFile>(parsed);
  if (in.task_ids_seen != nullptr && in.task_ids_seen->insert(task.metadata.id.str()).second) {
    return insert_new_task_row(db, in.project_name, in.path, task, in.size, in.hash, in.now, in.mtime_ns);
  }
  return upsert_task_row(db, in.project_name, in.path, task, in.size, in.hash, in.now);
}

Status write_doc(sqlite::Database& db, const FileInput& in, const Parsed& parsed) {
  return upsert_doc_row(db, in.project_name, in.path, std::get<parser::doc::DocFile>(parsed), in.size,
                        in.hash, in.now);
}

Status write_sprint(sqlite::Database& db, const FileInput& in, const Parsed& parsed) {
  return upsert_sprint_row(db, in.path, std::get<parser::sprint::SprintFile>(parsed), in.size, in.hash,
                           in.now);
}

Status write_milestone(sqlite::Database& db, const FileInput& in, const Parsed& parsed) {
  return upsert_milestone_row(db, in.path, std::get<parser::milestone::MilestoneFile>(parsed), in.size,
                              in.hash, in.now);
}

Status write_epic(sqlite::Database& db, const FileInput& in, const Parsed& parsed) {
  return upsert_epic_row(db, in.path, std::get<parser::epic::EpicFile>(parsed), in.size, in.hash, in.now);
}

struct Kind {
  std::string_view name;  // the files_meta kind
  std::string_view folder;
  std::string_view delete_by_path;
  std::string_view parse_warning;
  std::string_view index_warning;
  ParseFn parse;
  WriteFn write;
};

constexpr Kind kTask{"task",
                     "tasks",
                     "DELETE FROM tasks WHERE path = ?1",
                     "task parse failed; recording in files_meta",
                     "task index failed; recording in files_meta",
                     [](std::string_view text, const fs::path& path) { return as_parsed(parser::parse_str(text, path)); },
                     write_task};
constexpr Kind kDoc{"doc",
                    "docs",
                    "DELETE FROM docs WHERE path = ?1",
                    "doc parse failed; recording in files_meta",
                    "doc index failed; recording in files_meta",
                    [](std::string_view text, const fs::path& path) {
                      return as_parsed(parser::doc::parse_doc_str(text, path));
                    },
                    write_doc};
constexpr Kind kSprint{"sprint",
                       "sprints",
                       "DELETE FROM sprints WHERE path = ?1",
                       "sprint parse failed; recording in files_meta",
                       "sprint index failed; recording in files_meta",
                       [](std::string_view text, const fs::path& path) {
                         return as_parsed(parser::parse_sprint_str(text, path));
                       },
                       write_sprint};
constexpr Kind kMilestone{"milestone",
                          "milestones",
                          "DELETE FROM milestones WHERE path = ?1",
                          "milestone parse failed; recording in files_meta",
                          "milestone index failed; recording in files_meta",
                          [](std::string_view text, const fs::path& path) {
                            return as_parsed(parser::parse_milestone_str(text, path));
                          },
                          write_milestone};
constexpr Kind kEpic{"epic",
                     "epics",
                     "DELETE FROM epics WHERE path = ?1",
                     "epic parse failed; recording in files_meta",
                     "epic index failed; recording in files_meta",
                     [](std::string_view text, const fs::path& path) {
                       return as_parsed(parser::parse_epic_str(text, path));
                     },
                     write_epic};

// The rebuild's order of kinds.
constexpr const Kind* kRebuildOrder[] = {&kTask, &kDoc, &kSprint, &kMilestone, &kEpic};

const Kind& kind_of(FileKind kind) {
  switch (kind) {
    case FileKind::Task: return kTask;
    case FileKind::Doc: return kDoc;
    case FileKind::Sprint: return kSprint;
    case FileKind::Milestone: return kMilestone;
    case FileKind::Epic: return kEpic;
  }
  return kTask;
}

// Parses the bytes of one file (whose content hash is `hash`) as UTF-8 with
// invalid sequences replaced.
PreparedFile prepare(const Kind& kind, const fs::path& path, std::string bytes, std::string hash) {
  PreparedFile file;
  file.path = path;
  file.bytes = std::move(bytes);
  file.hash = std::move(hash);
  std::string_view text = file.bytes;
  if (!unicode::is_valid_utf8(text)) {
    file.decoded = unicode::lossy_utf8(file.bytes);
    text = file.decoded;
  }
  file.parsed = kind.parse(text, path);
  return file;
}

// How many files the workers may read ahead of the writer: enough to keep
// them busy, few enough to bound the memory held.
constexpr std::size_t kPrepareWindow = 256;
// A file read ahead holds its text until it is written. Once this many bytes
// are waiting, the workers leave the next files to the writer, which reads
// them itself, so a folder of huge files never piles up in memory.
constexpr std::size_t kPrepareBytes = 64 << 20;

// How many files one transaction of `upsert_paths` re-indexes: enough that
// the commits cost little, few enough that the index mutex is held only for
// a few milliseconds at a time.
constexpr std::size_t kUpsertBatch = 512;

// Threads reading ahead of the one writing thread, at most `wanted`. A
// rebuild's parsing takes about half as long as writing the rows, so two keep
// ahead of the writer and more only compete with it for the CPU; a reconcile
// mostly reads and hashes unchanged files, which more threads share.
std::size_t prepare_workers(unsigned wanted) {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores < 2 ? 0 : std::min(cores - 1, wanted);
}

// Calls `write(i, file)` for every i in [0, count) in order, with `read(i)`
// run ahead on `workers` threads (see ordered_pool). Files read ahead hold
// their bytes until written: once kPrepareBytes of them wait, the workers
// leave the next files to the writer, which reads them itself. `write` gets
// a failed read as it is and returns false to stop.
void for_each_read_ahead(std::size_t count, std::size_t workers,
                         const std::function<Result<PreparedFile>(std::size_t)>& read,
                         const std::function<bool(std::size_t, Result<PreparedFile>&)>& write) {
  // A file read ahead, or none when the byte budget left it to the writer.
  using Ahead = std::optional<Result<PreparedFile>>;
  std::atomic<std::size_t> bytes_ahead = 0;
  const std::function<Ahead(std::size_t)> read_ahead = [&](std::size_t i) -> Ahead {
    if (bytes_ahead.load() >= kPrepareBytes) return std::nullopt;
    Result<PreparedFile> file = read(i);
    if (file) bytes_ahead += file->bytes.size();
    return file;
  };
  const std::function<bool(std::size_t, Ahead&)> consume = [&](std::size_t i, Ahead& ahead) {
    Result<PreparedFile> file = ahead ? std::move(*ahead) : read(i);
    if (ahead && file) bytes_ahead -= file->bytes.size();
    return write(i, file);
  };
  ordered_pool::for_each_ordered(count, workers, kPrepareWindow, read_ahead, consume);
}

std::string now_text() { return timestamp::format_index(timestamp::now()); }

// Removes the outgoing wikilinks of the task row keyed by `key`, if any
// (the table has no cascade).
Status delete_task_wikilinks(sqlite::Database& db, std::string_view key) {
  return sqlite::run_cached(db, "DELETE FROM wikilinks WHERE src_id IN (SELECT id FROM tasks WHERE path = ?1)",
                       key);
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

// Whether a rebuild or a batched re-index records a listed file whose read
// failed as a failed file and goes on, so one bad file spoils only itself:
// any file that is there but cannot be read (over the bound, no permission,
// not a regular file). A file gone since the listing has nothing to record,
// and its error ends the pass.
bool recorded_as_failed(const VostrelError& read_failure) {
  return read_failure.kind() == error::ErrorKind::Fs &&
         read_failure.os_error() != std::errc::no_such_file_or_directory;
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
  const std::string now = now_text();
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

void warn_failed(std::string_view message, const fs::path& path, const VostrelError& error) {
  events::warn(events::Warning{
      .target = "vostrel::index",
      .message = std::string(message),
      .fields = {{"path", path_text(path)}, {"error", error.message()}},
  });
}

// The files_meta row with parsed_ok 0 of a file of the rebuild that failed.
Status record_failed_row(sqlite::Database& db, const Kind& kind, const fs::path& path, const PreparedFile& file,
                         const VostrelError& failure, std::string_view now) {
  return upsert_files_meta(db, path, kind.name, file.bytes.size(), file.hash, false, error_message(failure), now,
                           file.mtime_ns);
}

// Records one file of the rebuild as failed: the warning, then its
// files_meta row with parsed_ok 0.
Result<bool> record_failed(sqlite::Database& db, const Kind& kind, const fs::path& path,
                           const PreparedFile& file, std::string_view message, const VostrelError& failure,
                           std::string_view now) {
  warn_failed(message, path, failure);
  if (auto st = record_failed_row(db, kind, path, file, failure, now); !st) return fail(st.error());
  return false;
}

// Writes the rows of one prepared file inside the rebuild's transaction:
// true when they were written. A file that did not parse or whose rows
// cannot be written is recorded as failed (its partial rows undone through a
// savepoint); only a failure of the database itself is returned.
Result<bool> rebuild_file(sqlite::Database& db, const Kind& kind, std::string_view project_name,
                          const fs::path& path, const PreparedFile& file, std::string_view now,
                          std::unordered_set<std::string>& task_ids_seen) {
  if (!file.parsed) return record_failed(db, kind, path, file, kind.parse_warning, file.parsed.error(), now);
  auto savepoint = sqlite::Savepoint::begin(db);
  if (!savepoint) return fail(savepoint.error());
  const FileInput input{project_name, path, file.bytes.size(), file.hash, now, &task_ids_seen, file.mtime_ns};
  auto written = kind.write(db, input, *file.parsed);
  if (written) {
    if (auto released = savepoint->release(); !released) return fail(released.error());
    return true;
  }
  savepoint->rollback();
  // Some errors (I/O, disk full) make SQLite drop the whole transaction;
  // going on would write the rest outside of it.
  if (!db.in_transaction()) return fail(written.error());
  return record_failed(db, kind, path, file, kind.index_warning, written.error(), now);
}

// How many prepared files the rebuild writes under one savepoint, and how
// many of their bytes at most. A savepoint per file copied every page a file
// touched into the statement journal again for each file (the last page of
// each table is the same for hundreds of files); one per group copies it
// once. Only a group in which a file's rows cannot be written is undone and
// written again file by file, each under its own savepoint.
constexpr std::size_t kWriteGroup = 256;
constexpr std::size_t kWriteGroupBytes = 4 << 20;

// Writes the rebuild's prepared files in groups (see kWriteGroup), counting
// them in `stats`: the rows go in exactly as `rebuild_file` one file at a
// time would put them.
class GroupWriter {
 public:
  GroupWriter(sqlite::Database& db, std::string_view project_name, std::string_view now, ReindexStats& stats)
      : db_(db), project_name_(project_name), now_(now), stats_(stats) {}

  // Adds a file to the group, writing the group once it is full. Only a
  // failure of the database itself is returned.
  Status add(const Kind& kind, PreparedFile file) {
    group_bytes_ += file.bytes.size();
    group_.push_back({&kind, std::move(file)});
    if (group_.size() < kWriteGroup && group_bytes_ < kWriteGroupBytes) return {};
    return flush();
  }

  // Writes the files added since the last group was written.
  Status flush() {
    if (group_.empty()) return {};
    auto written = write_group();
    if (!written) return fail(written.error());
    if (!*written) {
      // Some errors (I/O, disk full) make SQLite drop the whole transaction;
      // going on would write the rest outside of it.
      if (!db_.in_transaction()) return fail(group_failure_);
      for (const auto& [kind, file] : group_) {
        auto indexed = rebuild_file(db_, *kind, project_name_, file.path, file, now_, task_ids_seen_);
        if (!indexed) return fail(indexed.error());
        count(*kind, *indexed);
      }
    }
    group_.clear();
    group_bytes_ = 0;
    return {};
  }

 private:
  struct Pending {
    const Kind* kind;
    PreparedFile file;
  };
  struct Failed {
    std::string_view message;
    const fs::path* path;
    const VostrelError* error;
  };

  void count(const Kind& kind, bool indexed) {
    if (!indexed) {
      ++stats_.errors;
    } else if (&kind == &kTask) {
      ++stats_.tasks;
    } else if (&kind == &kDoc) {
      ++stats_.docs;
    }
  }

  // The whole group under one savepoint: true when every file's rows (or its
  // recorded parse failure) went in. False when some file's rows could not be
  // written: then nothing of the group stays (`group_failure_` says why).
  Result<bool> write_group() {
    auto savepoint = sqlite::Savepoint::begin(db_);
    if (!savepoint) return fail(savepoint.error());
    // The task ids this group adds to the ones seen, taken back if it is undone.
    std::vector<std::string> new_ids;
    std::vector<Failed> parse_failures;
    for (const auto& [kind, file] : group_) {
      if (!file.parsed) {
        if (auto st = record_failed_row(db_, *kind, file.path, file, file.parsed.error(), now_); !st) {
          group_failure_ = st.error();
          return false;
        }
        parse_failures.push_back({kind->parse_warning, &file.path, &file.parsed.error()});
        continue;
      }
      if (kind == &kTask) {
        const std::string& id = std::get<parser::task::TaskFile>(*file.parsed).metadata.id.str();
        if (!task_ids_seen_.contains(id)) new_ids.push_back(id);
      }
      const FileInput input{project_name_, file.path, file.bytes.size(), file.hash,
                            now_,          &task_ids_seen_, file.mtime_ns};
      if (auto st = kind->write(db_, input, *file.parsed); !st) {
        group_failure_ = st.error();
        for (const std::string& id : new_ids) task_ids_seen_.erase(id);
        return false;
      }
    }
    if (auto released = savepoint->release(); !released) return fail(released.error());
    for (const Failed& failed : parse_failures) warn_failed(failed.message, *failed.path, *failed.error);
    for (const auto& [kind, file] : group_) count(*kind, file.parsed.has_value());
    return true;
  }

  sqlite::Database& db_;
  std::string_view project_name_;
  std::string_view now_;
  ReindexStats& stats_;
  std::unordered_set<std::string> task_ids_seen_;
  std::vector<Pending> group_;
  std::size_t group_bytes_ = 0;
  VostrelError group_failure_ = VostrelError::internal("no failure");
};

// Schema objects a rebuild sets aside inside its transaction and re-creates
// from their stored SQL text at the end (a rollback restores them with the
// rest):
// - the full-text triggers on `tasks`: SQLite's FTS5 flushes its pending terms
//   at every statement savepoint, so feeding it row by row was the bulk of a
//   rebuild; the full-text index is rebuilt once from `tasks` instead;
// - the secondary indexes of the bulk-written tables: one sorted build per
//   index is far cheaper than ten thousand scattered inserts into each.
//   Indexes that foreign-key checks and the row writers' deletes look up
//   (primary keys, UNIQUE constraints, the child tables' task_id indexes)
//   are not among them.
constexpr std::string_view kSetAsideQuery =
    "SELECT name, type, sql FROM sqlite_master WHERE sql IS NOT NULL AND ("
    "(type = 'trigger' AND name IN ('tasks_ai', 'tasks_ad', 'tasks_au')) OR "
    "(type = 'index' AND tbl_name IN ('tasks', 'docs', 'files_meta')))";

Result<std::vector<std::string>> set_aside_schema_objects(sqlite::Database& db) {
  std::vector<std::pair<std::string, std::string>> found;  // (drop statement, stored SQL)
  {
    auto select = db.prepare(kSetAsideQuery);
    if (!select) return fail(select.error());
    while (true) {
      auto row = select->step();
      if (!row) return fail(row.error());
      if (!*row) break;
      const std::string kind = select->column_text(1) == "trigger" ? "TRIGGER " : "INDEX ";
      found.emplace_back("DROP " + kind + "\"" + select->column_text(0) + "\"", select->column_text(2));
    }
  }
  std::vector<std::string> stored;
  for (auto& [drop, sql] : found) {
    if (auto st = db.exec(drop); !st) return fail(st.error());
    stored.push_back(std::move(sql));
  }
  return stored;
}

Status restore_schema_objects(sqlite::Database& db, const std::vector<std::string>& stored) {
  if (auto st = db.exec("INSERT INTO tasks_fts(tasks_fts) VALUES ('rebuild')"); !st) return st;
  for (const std::string& sql : stored) {
    if (auto st = db.exec(sql); !st) return st;
  }
  return {};
}

// Foreign keys switched off from `begin` until the guard ends (outside any
// transaction: SQLite ignores the switch inside one). With them on, SQLite
// empties a parent table row by row, probing every child table for each row;
// without them a table is emptied in one sweep. The rebuild empties every
// child table itself and writes only rows whose parents it has written.
class ForeignKeysOff {
 public:
  static Result<ForeignKeysOff> begin(sqlite::Database& db) {
    if (auto st = db.exec("PRAGMA foreign_keys = OFF"); !st) return fail(st.error());
    return ForeignKeysOff(db);
  }
  ForeignKeysOff(ForeignKeysOff&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
  ForeignKeysOff& operator=(ForeignKeysOff&&) = delete;
  ~ForeignKeysOff() {
    if (db_ != nullptr) (void)db_->exec("PRAGMA foreign_keys = ON");
  }

 private:
  explicit ForeignKeysOff(sqlite::Database& db) : db_(&db) {}
  sqlite::Database* db_;
};

// The long-lived page cache for as long as it lives, then the one before.
// A full rebuild rewrites the whole index in one transaction: with a small
// cache SQLite would spill pages to the WAL long before the commit.
class LargeCache {
 public:
  static Result<LargeCache> begin(sqlite::Database& db) {
    auto st = db.prepare("PRAGMA cache_size");
    if (!st) return fail(st.error());
    auto row = st->step();
    if (!row) return fail(row.error());
    const std::int64_t before = *row ? st->column_int64(0) : -schema::kOneShotCacheKib;
    if (auto set = schema::set_page_cache(db, schema::kLongLivedCacheKib); !set) return fail(set.error());
    return LargeCache(db, before);
  }
  LargeCache(LargeCache&& other) noexcept
      : db_(std::exchange(other.db_, nullptr)), before_(other.before_) {}
  LargeCache& operator=(LargeCache&&) = delete;
  ~LargeCache() {
    if (db_ != nullptr) (void)db_->exec("PRAGMA cache_size = " + std::to_string(before_));
  }

 private:
  LargeCache(sqlite::Database& db, std::int64_t before) : db_(&db), before_(before) {}
  sqlite::Database* db_;
  std::int64_t before_;
};

// True when `folder` lies on a file system mounted read-only. A folder that
// cannot be examined counts as writable: opening the database there then
// reports the real failure.
bool on_read_only_file_system(const fs::path& folder) {
  struct statvfs info {};
  return ::statvfs(folder.c_str(), &info) == 0 && (info.f_flag & ST_RDONLY) != 0;
}

}  // namespace

// ---- Connection --------------------------------------------------------------

Indexer::Connection::Connection(std::shared_ptr<State> state, std::unique_lock<std::mutex> lock)
    : state_(std::move(state)),
      lock_(std::move(lock)),
      db_(&state_->db),
      exceptions_at_lock_(std::uncaught_exceptions()) {}

Indexer::Connection::Connection(Connection&& other) noexcept
    : state_(std::move(other.state_)),
      lock_(std::move(other.lock_)),
      db_(other.db_),
      exceptions_at_lock_(other.exceptions_at_lock_) {}

Indexer::Connection::~Connection() {
  // An exception unwinding through the guard may have left the connection
  // mid-transaction or half-written: later users must not trust it.
  if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_lock_) state_->poisoned = true;
}

// ---- Indexer -----------------------------------------------------------------

Indexer::Indexer(fs::path db_path, std::shared_ptr<State> state)
    : db_path_(std::move(db_path)), state_(std::move(state)) {}

Result<Indexer> Indexer::open(const fs::path& root) {
  const fs::path folder = root / ".vostrel";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(VostrelError::fs(folder, ec));
  return open_at(folder / "index.db");
}

Result<Indexer> Indexer::open_at(const fs::path& db_path) {
  bool read_only = false;
  if (db_path.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(db_path.parent_path(), ec);
    if (ec) return fail(VostrelError::fs(db_path.parent_path(), ec));
    read_only = on_read_only_file_system(db_path.parent_path());
  }
  auto db = read_only ? schema::open_read_only(db_path.native()) : schema::open_migrated(db_path.native());
  if (!db) return fail(db.error());
  return Indexer(db_path, std::make_shared<State>(std::move(*db)));
}

Result<Indexer::Connection> Indexer::lock() const {
  std::unique_lock lock(state_->mutex);
  if (state_->poisoned) {
    return fail(VostrelError::internal("index mutex poisoned: poisoned lock: another task failed inside"));
  }
  return Connection(state_, std::move(lock));
}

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
      batch.emplace(Batch{std::move(*conn), std::move(*tx), now_text()});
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

Result<ReindexStats> Indexer::full_reindex(const project::Project& project) const {
  const auto started = std::chrono::steady_clock::now();
  const std::string now = now_text();
  const std::string project_name = project.record.name;
  std::vector<std::vector<std::string>> listings;
  for (const Kind* kind : kRebuildOrder) listings.push_back(walk::list_md_texts(project.root, kind->folder));

  auto conn = lock();
  if (!conn) return fail(conn.error());
  sqlite::Database& db = conn->db();
  auto foreign_keys_off = ForeignKeysOff::begin(db);
  if (!foreign_keys_off) return fail(foreign_keys_off.error());
  auto large_cache = LargeCache::begin(db);
  if (!large_cache) return fail(large_cache.error());
  auto tx = sqlite::Transaction::begin_immediate(db);
  if (!tx) return fail(tx.error());
  auto set_aside = set_aside_schema_objects(db);
  if (!set_aside) return fail(set_aside.error());
  // The tables that "DELETE FROM tasks" would empty through its cascade are
  // emptied explicitly, since the rebuild runs without foreign keys.
  for (const char* sql :
       {"DELETE FROM task_assignees", "DELETE FROM task_checklist", "DELETE FROM comments",
        "DELETE FROM task_tags", "DELETE FROM dependencies", "DELETE FROM tasks", "DELETE FROM docs",
        "DELETE FROM sprints", "DELETE FROM milestones", "DELETE FROM epics", "DELETE FROM tags",
        "DELETE FROM files_meta", "DELETE FROM wikilinks"}) {
    if (auto st = db.exec(sql); !st) return fail(st.error());
  }

  // Every listed file in rebuild order; worker threads read and parse ahead
  // while this thread writes, so the rows go in exactly as one file at a time
  // would put them.
  struct Listed {
    const Kind* kind;
    const std::string* path;
  };
  std::vector<Listed> files;
  for (std::size_t k = 0; k < std::size(kRebuildOrder); ++k) {
    for (const std::string& path : listings[k]) files.push_back({kRebuildOrder[k], &path});
  }
  using Prepared = Result<PreparedFile>;
  const std::function<Prepared(std::size_t)> read_and_prepare = [&](std::size_t i) -> Prepared {
    const fs::path path = *files[i].path;
    auto bytes = vostrel::fs::read::read_file(path, vostrel::fs::read::kMarkdownLimit);
    if (!bytes && !recorded_as_failed(bytes.error())) return fail(bytes.error());
    // A file that cannot be read goes on as one that failed to parse: no
    // bytes, no hash, and the read's error.
    PreparedFile file;
    if (bytes) {
      std::string hash = content_hash(*bytes);
      file = prepare(*files[i].kind, path, std::move(*bytes), std::move(hash));
    } else {
      file.path = path;
      file.parsed = fail(bytes.error());
    }
    file.mtime_ns = file_mtime_ns_or_now(path);
    return file;
  };
  ReindexStats stats;
  Status outcome;
  GroupWriter writer(db, project_name, now, stats);
  const std::function<bool(std::size_t, Prepared&)> write = [&](std::size_t i, Prepared& file) {
    if (!file) {
      outcome = fail(file.error());
      return false;
    }
    outcome = writer.add(*files[i].kind, std::move(*file));
    return outcome.has_value();
  };
  for_each_read_ahead(files.size(), prepare_workers(2), read_and_prepare, write);
  if (outcome) outcome = writer.flush();
  if (!outcome) return fail(outcome.error());
  if (auto st = restore_schema_objects(db, *set_aside); !st) return fail(st.error());
  if (auto st = tx->commit(); !st) return fail(st.error());
  const auto elapsed = std::chrono::steady_clock::now() - started;
  stats.duration_ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  return stats;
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
