#include "index/schema.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "index/bm25.h"
#include "index/snippet.h"
#include "timestamp/timestamp.h"
#include "unicode/unicode.h"

namespace vostrel::index::schema {

namespace {

// Base schema. The status check must keep exactly this spelling: migration 11
// removes it by text replacement.
constexpr std::string_view kMigration1 = R"sql(
CREATE TABLE IF NOT EXISTS schema_version (
  version INTEGER PRIMARY KEY,
  applied_at TEXT NOT NULL
);
CREATE TABLE tasks (
  id TEXT PRIMARY KEY,
  path TEXT NOT NULL UNIQUE,
  project TEXT NOT NULL,
  title TEXT NOT NULL,
  body TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('todo','in-progress','done','blocked')),
  priority TEXT NOT NULL CHECK (priority IN ('low','medium','high','critical')),
  due TEXT,
  assigned_to TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  content_hash TEXT NOT NULL
);
CREATE TABLE docs (
  path TEXT PRIMARY KEY,
  project TEXT NOT NULL,
  title TEXT,
  body TEXT NOT NULL,
  created_at TEXT,
  updated_at TEXT NOT NULL,
  content_hash TEXT NOT NULL
);
CREATE TABLE tags (
  name TEXT PRIMARY KEY
);
CREATE TABLE task_tags (
  task_id TEXT NOT NULL REFERENCES tasks(id) ON DELETE CASCADE,
  tag TEXT NOT NULL REFERENCES tags(name) ON DELETE CASCADE,
  PRIMARY KEY (task_id, tag)
);
CREATE TABLE dependencies (
  task_id TEXT NOT NULL REFERENCES tasks(id) ON DELETE CASCADE,
  depends_on TEXT NOT NULL,
  PRIMARY KEY (task_id, depends_on)
);
CREATE TABLE files_meta (
  path TEXT PRIMARY KEY,
  kind TEXT NOT NULL CHECK (kind IN ('task','doc','asset')),
  mtime_ns INTEGER NOT NULL,
  size_bytes INTEGER NOT NULL,
  content_hash TEXT NOT NULL,
  parsed_ok INTEGER NOT NULL DEFAULT 1,
  parse_error TEXT,
  last_indexed_at TEXT NOT NULL
);
CREATE VIRTUAL TABLE tasks_fts USING fts5(
  title, body,
  content='tasks', content_rowid='rowid',
  tokenize='unicode61 remove_diacritics 2'
);
CREATE TRIGGER tasks_ai AFTER INSERT ON tasks BEGIN
  INSERT INTO tasks_fts(rowid, title, body) VALUES (new.rowid, new.title, new.body);
END;
CREATE TRIGGER tasks_ad AFTER DELETE ON tasks BEGIN
  INSERT INTO tasks_fts(tasks_fts, rowid, title, body) VALUES ('delete', old.rowid, old.title, old.body);
END;
CREATE TRIGGER tasks_au AFTER UPDATE OF title, body ON tasks BEGIN
  INSERT INTO tasks_fts(tasks_fts, rowid, title, body) VALUES ('delete', old.rowid, old.title, old.body);
  INSERT INTO tasks_fts(rowid, title, body) VALUES (new.rowid, new.title, new.body);
END;
CREATE INDEX idx_tasks_status ON tasks(status);
CREATE INDEX idx_tasks_priority ON tasks(priority);
CREATE INDEX idx_tasks_due ON tasks(due) WHERE due IS NOT NULL;
CREATE INDEX idx_tasks_project ON tasks(project);
CREATE INDEX idx_tasks_updated_at ON tasks(updated_at);
CREATE INDEX idx_docs_project ON docs(project);
CREATE INDEX idx_docs_updated_at ON docs(updated_at);
CREATE INDEX idx_task_tags_tag ON task_tags(tag);
CREATE INDEX idx_dependencies_depends_on ON dependencies(depends_on);
CREATE INDEX idx_files_meta_kind ON files_meta(kind);
)sql";

constexpr std::string_view kMigration2 = R"sql(
CREATE TABLE audit_log (
  id TEXT PRIMARY KEY,
  op_name TEXT NOT NULL,
  actor TEXT NOT NULL,
  params_hash TEXT NOT NULL,
  timestamp TEXT NOT NULL,
  files_changed TEXT NOT NULL,
  undo_data BLOB
);
CREATE TABLE idempotency_keys (
  key TEXT PRIMARY KEY,
  op_name TEXT NOT NULL,
  result_hash TEXT NOT NULL,
  result_blob BLOB,
  timestamp TEXT NOT NULL
);
CREATE INDEX idx_audit_log_timestamp ON audit_log(timestamp);
CREATE INDEX idx_audit_log_actor ON audit_log(actor);
CREATE INDEX idx_audit_log_op_name ON audit_log(op_name);
)sql";

constexpr std::string_view kMigration3 = R"sql(
ALTER TABLE tasks ADD COLUMN order_key TEXT;
CREATE INDEX IF NOT EXISTS tasks_order_key_idx ON tasks(order_key);
)sql";

constexpr std::string_view kMigration4 = R"sql(
ALTER TABLE tasks ADD COLUMN extra_json TEXT;
)sql";

constexpr std::string_view kMigration5 = R"sql(
CREATE TABLE IF NOT EXISTS wikilinks (
  src_id TEXT NOT NULL,
  target_id TEXT NOT NULL,
  PRIMARY KEY (src_id, target_id)
);
CREATE INDEX IF NOT EXISTS wikilinks_target_idx ON wikilinks(target_id);
)sql";

constexpr std::string_view kMigration6 = R"sql(
ALTER TABLE tasks ADD COLUMN description TEXT;
ALTER TABLE tasks ADD COLUMN parent_id TEXT;
ALTER TABLE tasks ADD COLUMN story_points INTEGER;
ALTER TABLE tasks ADD COLUMN start_date TEXT;
ALTER TABLE tasks ADD COLUMN estimated_completion TEXT;
ALTER TABLE tasks ADD COLUMN completed_at TEXT;
CREATE INDEX IF NOT EXISTS tasks_parent_id_idx ON tasks(parent_id);
CREATE INDEX IF NOT EXISTS tasks_completed_at_idx ON tasks(completed_at);
CREATE TABLE IF NOT EXISTS task_assignees (
  task_id TEXT NOT NULL REFERENCES tasks(id) ON DELETE CASCADE,
  assignee TEXT NOT NULL,
  PRIMARY KEY (task_id, assignee)
);
CREATE INDEX IF NOT EXISTS task_assignees_assignee_idx ON task_assignees(assignee);
CREATE TABLE IF NOT EXISTS task_checklist (
  item_id TEXT PRIMARY KEY,
  task_id TEXT NOT NULL REFERENCES tasks(id) ON DELETE CASCADE,
  text TEXT NOT NULL,
  done INTEGER NOT NULL DEFAULT 0,
  completed_at TEXT,
  position INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS task_checklist_task_id_idx ON task_checklist(task_id);
CREATE TABLE IF NOT EXISTS comments (
  id TEXT PRIMARY KEY,
  task_id TEXT NOT NULL REFERENCES tasks(id) ON DELETE CASCADE,
  author TEXT NOT NULL,
  created_at TEXT NOT NULL,
  body TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS comments_task_id_idx ON comments(task_id);
CREATE INDEX IF NOT EXISTS comments_created_at_idx ON comments(created_at);
)sql";

// Migrations 7 to 9 widen the kind check of files_meta; SQLite cannot alter
// a check, so the table is rebuilt with its rows copied over.
constexpr std::string_view kMigration7 = R"sql(
ALTER TABLE tasks ADD COLUMN sprint TEXT;
CREATE INDEX IF NOT EXISTS idx_tasks_sprint ON tasks(sprint);
CREATE TABLE files_meta_new (
  path TEXT PRIMARY KEY,
  kind TEXT NOT NULL CHECK (kind IN ('task','doc','sprint','asset')),
  mtime_ns INTEGER NOT NULL,
  size_bytes INTEGER NOT NULL,
  content_hash TEXT NOT NULL,
  parsed_ok INTEGER NOT NULL DEFAULT 1,
  parse_error TEXT,
  last_indexed_at TEXT NOT NULL
);
INSERT INTO files_meta_new (path, kind, mtime_ns, size_bytes, content_hash, parsed_ok, parse_error, last_indexed_at)
  SELECT path, kind, mtime_ns, size_bytes, content_hash, parsed_ok, parse_error, last_indexed_at FROM files_meta;
DROP TABLE files_meta;
ALTER TABLE files_meta_new RENAME TO files_meta;
CREATE INDEX idx_files_meta_kind ON files_meta(kind);
CREATE TABLE IF NOT EXISTS sprints (
  id TEXT PRIMARY KEY,
  path TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  start_date TEXT NOT NULL,
  end_date TEXT NOT NULL,
  status TEXT,
  created_at TEXT,
  updated_at TEXT,
  content_hash TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_sprints_dates ON sprints(start_date, end_date);
)sql";

constexpr std::string_view kMigration8 = R"sql(
CREATE TABLE files_meta_new (
  path TEXT PRIMARY KEY,
  kind TEXT NOT NULL CHECK (kind IN ('task','doc','sprint','milestone','asset')),
  mtime_ns INTEGER NOT NULL,
  size_bytes INTEGER NOT NULL,
  content_hash TEXT NOT NULL,
  parsed_ok INTEGER NOT NULL DEFAULT 1,
  parse_error TEXT,
  last_indexed_at TEXT NOT NULL
);
INSERT INTO files_meta_new (path, kind, mtime_ns, size_bytes, content_hash, parsed_ok, parse_error, last_indexed_at)
  SELECT path, kind, mtime_ns, size_bytes, content_hash, parsed_ok, parse_error, last_indexed_at FROM files_meta;
DROP TABLE files_meta;
ALTER TABLE files_meta_new RENAME TO files_meta;
CREATE INDEX idx_files_meta_kind ON files_meta(kind);
CREATE TABLE IF NOT EXISTS milestones (
  id TEXT PRIMARY KEY,
  path TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  date TEXT NOT NULL,
  parent_id TEXT,
  project TEXT,
  status TEXT,
  created_at TEXT,
  updated_at TEXT,
  content_hash TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_milestones_date ON milestones(date);
CREATE INDEX IF NOT EXISTS idx_milestones_parent ON milestones(parent_id);
)sql";

constexpr std::string_view kMigration9 = R"sql(
ALTER TABLE tasks ADD COLUMN epic TEXT;
CREATE INDEX IF NOT EXISTS idx_tasks_epic ON tasks(epic);
CREATE TABLE files_meta_new (
  path TEXT PRIMARY KEY,
  kind TEXT NOT NULL CHECK (kind IN ('task','doc','sprint','milestone','epic','asset')),
  mtime_ns INTEGER NOT NULL,
  size_bytes INTEGER NOT NULL,
  content_hash TEXT NOT NULL,
  parsed_ok INTEGER NOT NULL DEFAULT 1,
  parse_error TEXT,
  last_indexed_at TEXT NOT NULL
);
INSERT INTO files_meta_new (path, kind, mtime_ns, size_bytes, content_hash, parsed_ok, parse_error, last_indexed_at)
  SELECT path, kind, mtime_ns, size_bytes, content_hash, parsed_ok, parse_error, last_indexed_at FROM files_meta;
DROP TABLE files_meta;
ALTER TABLE files_meta_new RENAME TO files_meta;
CREATE INDEX idx_files_meta_kind ON files_meta(kind);
CREATE TABLE IF NOT EXISTS epics (
  id TEXT PRIMARY KEY,
  path TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  status TEXT,
  color TEXT,
  created_at TEXT,
  updated_at TEXT,
  content_hash TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_epics_name ON epics(name);
)sql";

constexpr std::string_view kMigration10 = R"sql(
ALTER TABLE epics ADD COLUMN code TEXT;
CREATE INDEX IF NOT EXISTS idx_epics_code ON epics(code);
)sql";

// Drops the status check in place: rebuilding `tasks` under foreign keys
// would cascade-delete its child rows. The reset reloads the schema.
constexpr std::string_view kMigration11 = R"sql(
PRAGMA writable_schema = ON;
UPDATE sqlite_master SET sql = replace(sql, 'CHECK (status IN (''todo'',''in-progress'',''done'',''blocked''))', '') WHERE type = 'table' AND name = 'tasks';
PRAGMA writable_schema = RESET;
)sql";

// Each changed file of each audit entry, so that a file's history is found
// through an index instead of a substring scan of the whole log. Filled by a
// trigger in the same transaction as the audit row, and from the rows already
// there. A changed-files text that is not a JSON array adds nothing, as it
// reads back as an empty list.
constexpr std::string_view kMigration12 = R"sql(
CREATE TABLE audit_files (
  path TEXT NOT NULL,
  audit_id TEXT NOT NULL,
  timestamp TEXT NOT NULL
);
CREATE INDEX idx_audit_files_path ON audit_files(path, timestamp, audit_id);
INSERT INTO audit_files (path, audit_id, timestamp)
  SELECT DISTINCT f.value, a.id, a.timestamp FROM audit_log a, json_each(a.files_changed) f
  WHERE json_valid(a.files_changed) AND json_type(a.files_changed) = 'array' AND f.type = 'text';
CREATE TRIGGER audit_log_files AFTER INSERT ON audit_log
  WHEN json_valid(NEW.files_changed) AND json_type(NEW.files_changed) = 'array'
BEGIN
  INSERT INTO audit_files (path, audit_id, timestamp)
    SELECT DISTINCT value, NEW.id, NEW.timestamp FROM json_each(NEW.files_changed) WHERE type = 'text';
END;
)sql";

// Files the index holds no rows for: of a task file, the id another file's
// listed row holds (`duplicate_id`), and an index that finds the files that
// failed without reading the whole table, so commands can name them.
constexpr std::string_view kMigration13 = R"sql(
ALTER TABLE files_meta ADD COLUMN duplicate_id TEXT;
CREATE INDEX idx_files_meta_failed ON files_meta(path) WHERE parsed_ok = 0;
)sql";

// The canonical folder the index was last built for (its row key), one row,
// written by every full rebuild: a copy of the project is known as one even
// when no file row is left to tell. Only the check that rebuilds an index
// built for another folder reads it, so an index without it can still be
// read where it cannot be written.
constexpr std::string_view kMigration14 = R"sql(
CREATE TABLE built_for (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  root TEXT NOT NULL
);
)sql";

constexpr std::array<Migration, 14> kMigrations{{
    {1, kMigration1},
    {2, kMigration2},
    {3, kMigration3},
    {4, kMigration4},
    {5, kMigration5},
    {6, kMigration6},
    {7, kMigration7},
    {8, kMigration8},
    {9, kMigration9},
    {10, kMigration10},
    {11, kMigration11},
    {12, kMigration12},
    {13, kMigration13},
    {14, kMigration14, false},
}};

Result<std::vector<std::uint32_t>> applied_versions(sqlite::Database& db) {
  auto stmt = db.prepare("SELECT version FROM schema_version ORDER BY version");
  if (!stmt) return fail(stmt.error());
  std::vector<std::uint32_t> versions;
  while (true) {
    auto row = stmt->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    versions.push_back(static_cast<std::uint32_t>(stmt->column_int64(0)));
  }
  return versions;
}

Status apply_one(sqlite::Database& db, const Migration& migration) {
  auto tx = sqlite::Transaction::begin_immediate(db);
  if (!tx) return fail(tx.error());
  if (auto st = db.exec(migration.sql); !st) return st;
  auto insert = db.prepare("INSERT INTO schema_version (version, applied_at) VALUES (?1, ?2)");
  if (!insert) return fail(insert.error());
  insert->bind_int64(1, migration.version).bind_text(2, timestamp::format_index(timestamp::now()));
  if (auto st = insert->run(); !st) return st;
  return tx->commit();
}

// Opens `target` (a path, or a "file:" URI naming `path`) with `flags`, as
// every index connection is set up.
Result<sqlite::Database> open_with_flags(const std::string& target, const std::string& path, int flags) {
  auto db = sqlite::Database::open(target, flags);
  if (!db) return fail(VostrelError::index("open " + unicode::lossy_utf8(path) + ": " + db.error().text()));
  if (auto st = db->set_busy_timeout(5000); !st) return fail(st.error());
  // Migration 11 rewrites sqlite_master, which defensive mode forbids.
  sqlite3_db_config(db->handle(), SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr);
  if (auto st = bm25::register_function(*db); !st) return fail(st.error());
  if (auto st = snippet::register_function(*db); !st) return fail(st.error());
  return db;
}

// Statement journals (every row insert into a table with full-text triggers
// opens one) stay in memory rather than in temporary files. No memory map: a
// command reads a few scattered pages of a large index, and a map brings
// each touched page's neighbours into the resident set with it (about 16
// pages each), which multiplied a search's peak memory.
Status use_memory_settings(sqlite::Database& db) {
  if (auto st = set_page_cache(db, kLongLivedCacheKib); !st) return st;
  return db.exec("PRAGMA temp_store = MEMORY");
}

// The size of the file at `path`, 0 when nothing is there. FS error naming
// it when it cannot be examined.
Result<std::uintmax_t> size_or_zero(const std::string& path) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec == std::errc::no_such_file_or_directory) return 0u;
  if (ec) return fail(VostrelError::fs(path, ec));
  return size;
}

// The "file:" URI of `path` opened immutable. The characters that end or
// escape a URI path are percent-encoded, so every path names itself.
std::string immutable_uri(const std::string& path) {
  std::string uri = "file:";
  for (const char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      uri += fmt::format("%{:02X}", static_cast<unsigned char>(c));
    } else {
      uri += c;
    }
  }
  return uri + "?immutable=1";
}

// True when a compiled-in migration that readers need is not recorded as
// applied (all of them when the version table is missing). Reads only.
Result<bool> migration_pending(sqlite::Database& db) {
  auto table = db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'schema_version'");
  if (!table) return fail(table.error());
  auto found = table->step();
  if (!found) return fail(found.error());
  if (!*found) return true;
  auto applied = applied_versions(db);
  if (!applied) return fail(applied.error());
  return std::ranges::any_of(kMigrations, [&](const Migration& migration) {
    return migration.readers_need && std::ranges::find(*applied, migration.version) == applied->end();
  });
}

}  // namespace

std::span<const Migration> migrations() { return kMigrations; }

Status ensure_version_table(sqlite::Database& db) {
  return db.exec(
      "CREATE TABLE IF NOT EXISTS schema_version ("
      "version INTEGER PRIMARY KEY, applied_at TEXT NOT NULL)");
}

Result<std::uint32_t> current_version(sqlite::Database& db) {
  if (auto st = ensure_version_table(db); !st) return fail(st.error());
  auto stmt = db.prepare("SELECT MAX(version) FROM schema_version");
  if (!stmt) return fail(stmt.error());
  auto row = stmt->step();
  if (!row) return fail(row.error());
  if (!*row || stmt->column_is_null(0)) return 0u;
  return static_cast<std::uint32_t>(stmt->column_int64(0));
}

Result<std::uint32_t> apply_migrations(sqlite::Database& db) {
  if (auto st = db.exec("PRAGMA journal_mode = WAL;PRAGMA foreign_keys = ON;PRAGMA synchronous = NORMAL;");
      !st) {
    return fail(st.error());
  }
  if (auto st = ensure_version_table(db); !st) return fail(st.error());
  auto applied = applied_versions(db);
  if (!applied) return fail(applied.error());
  for (const Migration& migration : kMigrations) {
    if (std::ranges::find(*applied, migration.version) != applied->end()) continue;
    if (auto st = apply_one(db, migration); !st) return fail(st.error());
  }
  return current_version(db);
}

Result<sqlite::Database> open_connection(const std::string& path) {
  return open_with_flags(path, path,
                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX |
                             SQLITE_OPEN_NOFOLLOW);
}

Status set_page_cache(sqlite::Database& db, std::int64_t kib) {
  return db.exec("PRAGMA cache_size = -" + std::to_string(kib));
}

Result<sqlite::Database> open_migrated(const std::string& path) {
  auto db = open_connection(path);
  if (!db) return db;
  if (auto version = apply_migrations(*db); !version) return fail(version.error());
  if (auto st = use_memory_settings(*db); !st) return fail(st.error());
  return db;
}

Result<sqlite::Database> open_read_only(const std::string& path, std::errc why) {
  const std::error_code cannot_write = std::make_error_code(why);
  const std::string wal = path + "-wal";
  const std::string shm = path + "-shm";
  // What SQLite would have to create or write is refused up front, naming
  // the file.
  auto db_size = size_or_zero(path);
  if (!db_size) return fail(db_size.error());
  if (*db_size == 0) return fail(VostrelError::fs(path, cannot_write));
  auto wal_size = size_or_zero(wal);
  if (!wal_size) return fail(wal_size.error());

  if (*wal_size > 0) {
    auto shm_size = size_or_zero(shm);
    if (!shm_size) return fail(shm_size.error());
    if (*shm_size == 0) return fail(VostrelError::fs(shm, cannot_write));
  }
  // Without WAL content the database file holds every committed
  // transaction: immutable, SQLite reads it without a "-shm" file. With WAL
  // content, immutable would ignore the WAL and show an older state.
  const std::string target = *wal_size == 0 ? immutable_uri(path) : path;
  auto db = open_with_flags(
      target, path, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW);
  if (!db) return db;
  auto pending = migration_pending(*db);
  if (!pending) return fail(pending.error());
  if (*pending) return fail(VostrelError::fs(path, cannot_write));
  if (auto st = use_memory_settings(*db); !st) return fail(st.error());
  return db;
}

}  // namespace vostrel::index::schema
