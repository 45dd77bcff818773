// The full rebuild: every derived table emptied and written again from the
// entity files, in one transaction.
#include "index/indexer.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "fs/read.h"
#include "index/events.h"
#include "index/file_kinds.h"
#include "index/files_meta.h"
#include "index/fts_builder.h"
#include "index/read_ahead.h"
#include "index/schema.h"
#include "index/walk.h"
#include "timestamp/timestamp.h"

namespace vostrel::index::indexer {

namespace fs = std::filesystem;

namespace {

// The rebuild's order of kinds.
constexpr const Kind* kRebuildOrder[] = {&kTask, &kDoc, &kSprint, &kMilestone, &kEpic};

void warn_failed(std::string_view message, const fs::path& path, const VostrelError& error) {
  events::warn(events::Warning{
      .target = "vostrel::index",
      .message = std::string(message),
      .fields = {{"path", path_text(path)}, {"error", error.message()}},
  });
}

// The files_meta row with parsed_ok 0 of a file of the rebuild that failed.
Status record_failed_row(sqlite::Database& db, const Kind& kind, const fs::path& path,
                         const PreparedFile& file, const VostrelError& failure, std::string_view now) {
  return upsert_files_meta(db, path, kind.name, file.bytes.size(), file.hash, false, error_message(failure),
                           now, file.mtime_ns);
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
// time would put them. The title and body of each task row written go on to
// `full_text`, with the rowid the row got, for as long as those rowids are
// known (see `full_text_rows`).
class GroupWriter {
 public:
  GroupWriter(sqlite::Database& db, std::string_view project_name, std::string_view now, ReindexStats& stats,
              FtsBuilder* full_text)
      : db_(db), project_name_(project_name), now_(now), stats_(stats), full_text_(full_text) {}

  // How many task rows went to the full-text builder, with the rowids 1 to
  // that count in the order written; none once a task row was replaced or a
  // group written again file by file, after which the rowids are not
  // followed. The rows of an emptied table take the rowids 1, 2, 3... in the
  // order they are inserted.
  std::optional<std::int64_t> full_text_rows() const {
    if (!full_text_in_step_) return std::nullopt;
    return next_rowid_ - 1;
  }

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
      full_text_in_step_ = false;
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
        if (task_ids_seen_.contains(id)) {
          full_text_in_step_ = false;  // its earlier row goes, and its rowid with it
        } else {
          new_ids.push_back(id);
        }
      }
      const FileInput input{project_name_, file.path,       file.bytes.size(), file.hash,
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
    hand_to_full_text();
    return true;
  }

  // Moves the title and body of every task of the group just written to the
  // full-text builder.
  void hand_to_full_text() {
    if (full_text_ == nullptr || !full_text_in_step_) return;
    std::vector<FullTextRow> rows;
    for (auto& [kind, file] : group_) {
      if (kind != &kTask || !file.parsed) continue;
      auto& task = std::get<parser::task::TaskFile>(*file.parsed);
      rows.push_back({next_rowid_++, std::move(task.metadata.title), std::move(task.body)});
    }
    full_text_->add(std::move(rows));
  }

  sqlite::Database& db_;
  std::string_view project_name_;
  std::string_view now_;
  ReindexStats& stats_;
  std::unordered_set<std::string> task_ids_seen_;
  std::vector<Pending> group_;
  std::size_t group_bytes_ = 0;
  VostrelError group_failure_ = VostrelError::internal("no failure");
  FtsBuilder* full_text_;
  bool full_text_in_step_ = true;
  std::int64_t next_rowid_ = 1;
};

// Schema objects a rebuild sets aside inside its transaction and re-creates
// from their stored SQL text at the end (a rollback restores them with the
// rest):
// - the full-text triggers on `tasks`: SQLite's FTS5 flushes its pending terms
//   at every statement savepoint, so feeding it row by row was the bulk of a
//   rebuild; the full-text table is filled once instead (see
//   `restore_full_text`);
// - the secondary indexes of the bulk-written tables, and the child tables'
//   indexes by the far end of a link (tag, dependency, link target,
//   assignee): one sorted build per index is far cheaper than ten thousand
//   scattered inserts into each. Indexes that foreign-key checks and the row
//   writers' deletes look up (primary keys, UNIQUE constraints, the child
//   tables' task_id indexes) are not among them.
constexpr std::string_view kSetAsideQuery =
    "SELECT name, type, sql FROM sqlite_master WHERE sql IS NOT NULL AND ("
    "(type = 'trigger' AND name IN ('tasks_ai', 'tasks_ad', 'tasks_au')) OR "
    "(type = 'index' AND tbl_name IN ('tasks', 'docs', 'files_meta')) OR "
    "(type = 'index' AND name IN ('idx_task_tags_tag', 'idx_dependencies_depends_on', "
    "'wikilinks_target_idx', 'task_assignees_assignee_idx')))";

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
  for (const std::string& sql : stored) {
    if (auto st = db.exec(sql); !st) return st;
  }
  return {};
}

// The full-text table of the tasks. The rebuild drops it with its content
// and makes it again at the end from its stored statement; a fresh table
// also drops what the connection had read of the old one.
constexpr std::string_view kFullText = "tasks_fts";

// Drops the full-text table, answering the statement that made it.
Result<std::string> drop_full_text(sqlite::Database& db) {
  std::string sql;
  {
    auto select = db.prepare("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1");
    if (!select) return fail(select.error());
    select->bind_text(1, kFullText);
    auto row = select->step();
    if (!row) return fail(row.error());
    if (!*row) return fail(VostrelError::index("no full-text table"));
    sql = select->column_text(0);
  }  // a table cannot be dropped while a statement reads the schema
  if (auto st = db.exec("DROP TABLE " + std::string(kFullText)); !st) return fail(st.error());
  return sql;
}

// True when the rowids of the task rows are exactly 1 to `count`.
Result<bool> task_rowids_are_one_to(sqlite::Database& db, std::int64_t count) {
  auto select = db.prepare("SELECT COUNT(*), COALESCE(MAX(rowid), 0) FROM tasks");
  if (!select) return fail(select.error());
  auto row = select->step();
  if (!row) return fail(row.error());
  return select->column_int64(0) == count && select->column_int64(1) == count;
}

// Makes the full-text table again with `create_sql` and fills it: from what
// `built` indexed while the rows were written when it holds every task row
// under its rowid, otherwise from the task rows themselves (as for no task
// at all, which costs nothing and records the totals of an empty table).
Status restore_full_text(sqlite::Database& db, const std::string& create_sql, FtsBuilder* built,
                         std::optional<std::int64_t> built_rows) {
  if (auto st = db.exec(create_sql); !st) return st;
  if (built != nullptr && built_rows.value_or(0) > 0) {
    auto in_step = task_rowids_are_one_to(db, *built_rows);
    if (!in_step) return fail(in_step.error());
    if (*in_step && built->finish()) return built->copy_into(db);
  }
  return db.exec("INSERT INTO tasks_fts(tasks_fts) VALUES ('rebuild')");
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

// Reads the connection's integer setting `pragma` ("PRAGMA cache_size"), or
// `otherwise` when it answers no row.
Result<std::int64_t> read_setting(sqlite::Database& db, std::string_view pragma, std::int64_t otherwise) {
  auto st = db.prepare(pragma);
  if (!st) return fail(st.error());
  auto row = st->step();
  if (!row) return fail(row.error());
  return *row ? st->column_int64(0) : otherwise;
}

// The rebuild's settings of the connection for as long as it lives, then the
// ones before:
// - a page cache that holds every page the rebuild writes, so SQLite neither
//   spills pages to the WAL long before the commit nor reads them back;
// - secure_delete off: the pages the rebuild frees hold derived text that
//   the same transaction writes again, or text of files already gone from
//   disk, so overwriting each of them with zeros only costs writes.
class RebuildSettings {
 public:
  static Result<RebuildSettings> begin(sqlite::Database& db) {
    auto cache = read_setting(db, "PRAGMA cache_size", -schema::kOneShotCacheKib);
    if (!cache) return fail(cache.error());
    auto secure_delete = read_setting(db, "PRAGMA secure_delete", 1);
    if (!secure_delete) return fail(secure_delete.error());
    if (auto set = schema::set_page_cache(db, schema::kRebuildCacheKib); !set) return fail(set.error());
    RebuildSettings settings(db, *cache, *secure_delete);
    if (auto set = db.exec("PRAGMA secure_delete = 0"); !set) return fail(set.error());
    return settings;
  }
  RebuildSettings(RebuildSettings&& other) noexcept
      : db_(std::exchange(other.db_, nullptr)), cache_(other.cache_), secure_delete_(other.secure_delete_) {}
  RebuildSettings& operator=(RebuildSettings&&) = delete;
  ~RebuildSettings() {
    if (db_ == nullptr) return;
    (void)db_->exec("PRAGMA cache_size = " + std::to_string(cache_));
    (void)db_->exec("PRAGMA secure_delete = " + std::to_string(secure_delete_));
  }

 private:
  RebuildSettings(sqlite::Database& db, std::int64_t cache, std::int64_t secure_delete)
      : db_(&db), cache_(cache), secure_delete_(secure_delete) {}
  sqlite::Database* db_;
  std::int64_t cache_;
  std::int64_t secure_delete_;
};

}  // namespace

Result<ReindexStats> Indexer::full_reindex(const project::Project& project) const {
  const auto started = std::chrono::steady_clock::now();
  const std::string now = timestamp::format_index(timestamp::now());
  const std::string project_name = project.record.name;
  std::vector<std::vector<std::string>> listings;
  for (const Kind* kind : kRebuildOrder) listings.push_back(walk::list_md_texts(project.root, kind->folder));

  auto conn = lock();
  if (!conn) return fail(conn.error());
  sqlite::Database& db = conn->db();
  auto foreign_keys_off = ForeignKeysOff::begin(db);
  if (!foreign_keys_off) return fail(foreign_keys_off.error());
  auto settings = RebuildSettings::begin(db);
  if (!settings) return fail(settings.error());
  auto tx = sqlite::Transaction::begin_immediate(db);
  if (!tx) return fail(tx.error());
  auto set_aside = set_aside_schema_objects(db);
  if (!set_aside) return fail(set_aside.error());
  auto full_text_sql = drop_full_text(db);
  if (!full_text_sql) return fail(full_text_sql.error());
  // Without a builder (it could not start) the table is filled from the rows.
  auto builder = FtsBuilder::start(kFullText, *full_text_sql);
  FtsBuilder* full_text = builder ? builder->get() : nullptr;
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
  GroupWriter writer(db, project_name, now, stats, full_text);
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
  if (auto st = restore_full_text(db, *full_text_sql, full_text, writer.full_text_rows()); !st) {
    return fail(st.error());
  }
  if (auto st = restore_schema_objects(db, *set_aside); !st) return fail(st.error());
  if (auto st = tx->commit(); !st) return fail(st.error());
  const auto elapsed = std::chrono::steady_clock::now() - started;
  stats.duration_ms =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  return stats;
}

}  // namespace vostrel::index::indexer
