#include "index/indexer.h"

#include <chrono>
#include <exception>
#include <optional>
#include <system_error>
#include <vector>

#include "index/events.h"
#include "index/files_meta.h"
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

// What a row writer needs of one file that has been read.
struct FileInput {
  std::string_view project_name;
  const fs::path& path;
  std::string_view text;
  std::uint64_t size;
  std::string_view hash;
  std::string_view now;
};

// Parses and writes one file: the parse error when the file did not parse,
// nothing on success, or the writer's (database) error.
using IndexFn = Result<std::optional<VostrelError>> (*)(sqlite::Database&, const FileInput&);

template <class Parsed, class Write>
Result<std::optional<VostrelError>> write_parsed(const Result<Parsed>& parsed, Write write) {
  if (!parsed) return std::optional<VostrelError>(parsed.error());
  if (auto st = write(*parsed); !st) return fail(st.error());
  return std::optional<VostrelError>();
}

Result<std::optional<VostrelError>> index_task(sqlite::Database& db, const FileInput& in) {
  return write_parsed(parser::parse_str(in.text, in.path), [&](const parser::task::TaskFile& task) {
    return upsert_task_row(db, in.project_name, in.path, task, in.size, in.hash, in.now);
  });
}

Result<std::optional<VostrelError>> index_doc(sqlite::Database& db, const FileInput& in) {
  return write_parsed(parser::doc::parse_doc_str(in.text, in.path), [&](const parser::doc::DocFile& doc) {
    return upsert_doc_row(db, in.project_name, in.path, doc, in.size, in.hash, in.now);
  });
}

Result<std::optional<VostrelError>> index_sprint(sqlite::Database& db, const FileInput& in) {
  return write_parsed(parser::parse_sprint_str(in.text, in.path),
                      [&](const parser::sprint::SprintFile& sprint) {
                        return upsert_sprint_row(db, in.path, sprint, in.size, in.hash, in.now);
                      });
}

Result<std::optional<VostrelError>> index_milestone(sqlite::Database& db, const FileInput& in) {
  return write_parsed(parser::parse_milestone_str(in.text, in.path),
                      [&](const parser::milestone::MilestoneFile& milestone) {
                        return upsert_milestone_row(db, in.path, milestone, in.size, in.hash, in.now);
                      });
}

Result<std::optional<VostrelError>> index_epic(sqlite::Database& db, const FileInput& in) {
  return write_parsed(parser::parse_epic_str(in.text, in.path), [&](const parser::epic::EpicFile& epic) {
    return upsert_epic_row(db, in.path, epic, in.size, in.hash, in.now);
  });
}

struct Kind {
  std::string_view name;  // the files_meta kind
  std::string_view folder;
  std::string_view delete_by_path;
  std::string_view parse_warning;
  std::string_view index_warning;
  IndexFn index;
};

constexpr Kind kTask{"task", "tasks", "DELETE FROM tasks WHERE path = ?1",
                     "task parse failed; recording in files_meta",
                     "task index failed; recording in files_meta", index_task};
constexpr Kind kDoc{"doc", "docs", "DELETE FROM docs WHERE path = ?1",
                    "doc parse failed; recording in files_meta",
                    "doc index failed; recording in files_meta", index_doc};
constexpr Kind kSprint{"sprint", "sprints", "DELETE FROM sprints WHERE path = ?1",
                       "sprint parse failed; recording in files_meta",
                       "sprint index failed; recording in files_meta", index_sprint};
constexpr Kind kMilestone{"milestone", "milestones", "DELETE FROM milestones WHERE path = ?1",
                          "milestone parse failed; recording in files_meta",
                          "milestone index failed; recording in files_meta", index_milestone};
constexpr Kind kEpic{"epic", "epics", "DELETE FROM epics WHERE path = ?1",
                     "epic parse failed; recording in files_meta",
                     "epic index failed; recording in files_meta", index_epic};

// The rebuild's order of kinds.
constexpr const Kind* kRebuildOrder[] = {&kTask, &kDoc, &kSprint, &kMilestone, &kEpic};

std::string now_text() { return timestamp::format_index(timestamp::now()); }

// The bytes as text: UTF-8 with invalid sequences replaced. `storage` keeps
// the decoded copy when one is needed.
std::string_view as_text(const std::string& bytes, std::string& storage) {
  if (unicode::is_valid_utf8(bytes)) return bytes;
  storage = unicode::lossy_utf8(bytes);
  return storage;
}

Status run_with_text(sqlite::Database& db, std::string_view sql, std::string_view value) {
  auto stmt = db.cached(sql);
  if (!stmt) return fail(stmt.error());
  (*stmt)->bind_text(1, value);
  return (*stmt)->run();
}

// Removes the outgoing wikilinks of the task row keyed by `key`, if any
// (the table has no cascade).
Status delete_task_wikilinks(sqlite::Database& db, std::string_view key) {
  return run_with_text(db, "DELETE FROM wikilinks WHERE src_id IN (SELECT id FROM tasks WHERE path = ?1)",
                       key);
}

Result<bool> reindex_file(const Indexer& indexer, const Kind& kind, std::string_view project_name,
                          const fs::path& path) {
  const std::string now = now_text();
  auto conn = indexer.lock();
  if (!conn) return fail(conn.error());
  sqlite::Database& db = conn->db();
  auto tx = sqlite::ImmediateTransaction::begin(db);
  if (!tx) return fail(tx.error());

  auto bytes = read_file_bytes(path);
  if (!bytes) return fail(bytes.error());
  const std::string hash = content_hash(*bytes);
  auto unchanged = file_unchanged(db, path, hash);
  if (!unchanged) return fail(unchanged.error());
  if (*unchanged) {
    if (auto st = update_last_indexed(db, path, now); !st) return fail(st.error());
    if (auto st = tx->commit(); !st) return fail(st.error());
    return false;
  }

  std::string decoded;
  const FileInput input{project_name, path, as_text(*bytes, decoded), bytes->size(), hash, now};
  auto outcome = kind.index(db, input);
  if (!outcome) return fail(outcome.error());
  if (const auto& parse_error = *outcome) {
    const std::string key = path_text(path);
    if (&kind == &kTask) {
      if (auto st = delete_task_wikilinks(db, key); !st) return fail(st.error());
    }
    if (auto st = run_with_text(db, kind.delete_by_path, key); !st) return fail(st.error());
    if (auto st = upsert_files_meta(db, path, kind.name, bytes->size(), hash, false,
                                    error_message(*parse_error), now);
        !st) {
      return fail(st.error());
    }
  }
  if (auto st = tx->commit(); !st) return fail(st.error());
  return true;
}

void warn_failed(std::string_view message, const fs::path& path, const VostrelError& error) {
  events::warn(events::Warning{
      .target = "vostrel::index",
      .message = std::string(message),
      .fields = {{"path", path_text(path)}, {"error", error.message()}},
  });
}

// Indexes one listed file inside the rebuild's transaction. A file that does
// not parse or whose rows cannot be written is recorded as failed (its
// partial rows undone through a savepoint); only a read failure or a failure
// of the database itself is returned.
Result<bool> rebuild_file(sqlite::Database& db, const Kind& kind, std::string_view project_name,
                          const fs::path& path, std::string_view now) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return fail(bytes.error());
  const std::string hash = content_hash(*bytes);
  std::string decoded;
  const FileInput input{project_name, path, as_text(*bytes, decoded), bytes->size(), hash, now};

  auto savepoint = sqlite::Savepoint::begin(db);
  if (!savepoint) return fail(savepoint.error());
  auto outcome = kind.index(db, input);
  std::optional<VostrelError> failure;
  std::string_view message;
  if (!outcome) {
    savepoint->rollback();
    // Some errors (I/O, disk full) make SQLite drop the whole transaction;
    // going on would write the rest outside of it.
    if (!db.in_transaction()) return fail(outcome.error());
    failure = outcome.error();
    message = kind.index_warning;
  } else if (*outcome) {
    savepoint->rollback();
    failure = **outcome;
    message = kind.parse_warning;
  } else {
    if (auto st = savepoint->release(); !st) return fail(st.error());
    return true;
  }
  warn_failed(message, path, *failure);
  if (auto st = upsert_files_meta(db, path, kind.name, bytes->size(), hash, false,
                                  error_message(*failure), now);
      !st) {
    return fail(st.error());
  }
  return false;
}

// The full-text triggers on `tasks`. A rebuild sets them aside inside its
// transaction and rebuilds the full-text index once from `tasks` at the end:
// SQLite's FTS5 flushes its pending terms at every statement savepoint, so
// feeding it row by row was the bulk of a rebuild. The triggers come back
// with their stored SQL text, and a rollback restores them with the rest.
constexpr std::string_view kFtsTriggers[] = {"tasks_ai", "tasks_ad", "tasks_au"};

Result<std::vector<std::string>> set_aside_fts_triggers(sqlite::Database& db) {
  std::vector<std::string> stored;
  for (std::string_view name : kFtsTriggers) {
    auto select = db.prepare("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?1");
    if (!select) return fail(select.error());
    select->bind_text(1, name);
    auto row = select->step();
    if (!row) return fail(row.error());
    if (!*row) continue;
    stored.push_back(select->column_text(0));
    if (auto st = db.exec("DROP TRIGGER " + std::string(name)); !st) return fail(st.error());
  }
  return stored;
}

Status restore_fts(sqlite::Database& db, const std::vector<std::string>& triggers) {
  if (auto st = db.exec("INSERT INTO tasks_fts(tasks_fts) VALUES ('rebuild')"); !st) return st;
  for (const std::string& sql : triggers) {
    if (auto st = db.exec(sql); !st) return st;
  }
  return {};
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
  if (db_path.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(db_path.parent_path(), ec);
    if (ec) return fail(VostrelError::fs(db_path.parent_path(), ec));
  }
  auto db = schema::open_migrated(db_path.native());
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

Result<ReindexStats> Indexer::full_reindex(const project::Project& project) const {
  const auto started = std::chrono::steady_clock::now();
  const std::string now = now_text();
  const std::string project_name = project.record.name;
  std::vector<std::vector<fs::path>> listings;
  for (const Kind* kind : kRebuildOrder) listings.push_back(walk::list_md_files(project.root / kind->folder));

  auto conn = lock();
  if (!conn) return fail(conn.error());
  sqlite::Database& db = conn->db();
  auto tx = sqlite::ImmediateTransaction::begin(db);
  if (!tx) return fail(tx.error());
  auto fts_triggers = set_aside_fts_triggers(db);
  if (!fts_triggers) return fail(fts_triggers.error());
  for (const char* sql :
       {"DELETE FROM task_tags", "DELETE FROM dependencies", "DELETE FROM tasks", "DELETE FROM docs",
        "DELETE FROM sprints", "DELETE FROM milestones", "DELETE FROM epics", "DELETE FROM tags",
        "DELETE FROM files_meta", "DELETE FROM wikilinks"}) {
    if (auto st = db.exec(sql); !st) return fail(st.error());
  }

  ReindexStats stats;
  for (std::size_t k = 0; k < std::size(kRebuildOrder); ++k) {
    const Kind& kind = *kRebuildOrder[k];
    std::uint32_t* counter = &kind == &kTask ? &stats.tasks : &kind == &kDoc ? &stats.docs : nullptr;
    for (const fs::path& path : listings[k]) {
      auto indexed = rebuild_file(db, kind, project_name, path, now);
      if (!indexed) return fail(indexed.error());
      if (!*indexed) {
        ++stats.errors;
      } else if (counter != nullptr) {
        ++*counter;
      }
    }
  }
  if (auto st = restore_fts(db, *fts_triggers); !st) return fail(st.error());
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
  auto tx = sqlite::ImmediateTransaction::begin(db);
  if (!tx) return fail(tx.error());
  const std::string key = path_text(path);
  if (auto st = delete_task_wikilinks(db, key); !st) return st;
  for (std::string_view sql :
       {"DELETE FROM tasks WHERE path = ?1", "DELETE FROM docs WHERE path = ?1",
        "DELETE FROM sprints WHERE path = ?1", "DELETE FROM milestones WHERE path = ?1",
        "DELETE FROM epics WHERE path = ?1", "DELETE FROM files_meta WHERE path = ?1"}) {
    if (auto st = run_with_text(db, sql, key); !st) return st;
  }
  return tx->commit();
}

}  // namespace vostrel::index::indexer
