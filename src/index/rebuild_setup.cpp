#include "index/rebuild_setup.h"

#include <utility>

#include "index/schema.h"

namespace vostrel::index::indexer {

namespace {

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

// True when the rowids of the task rows are exactly 1 to `count`.
Result<bool> task_rowids_are_one_to(sqlite::Database& db, std::int64_t count) {
  auto select = db.prepare("SELECT COUNT(*), COALESCE(MAX(rowid), 0) FROM tasks");
  if (!select) return fail(select.error());
  auto row = select->step();
  if (!row) return fail(row.error());
  return select->column_int64(0) == count && select->column_int64(1) == count;
}

// Reads the connection's integer setting `pragma` ("PRAGMA cache_size"), or
// `otherwise` when it answers no row.
Result<std::int64_t> read_setting(sqlite::Database& db, std::string_view pragma, std::int64_t otherwise) {
  auto st = db.prepare(pragma);
  if (!st) return fail(st.error());
  auto row = st->step();
  if (!row) return fail(row.error());
  return *row ? st->column_int64(0) : otherwise;
}

}  // namespace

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
      found.emplace_back("DROP " + kind + sqlite::quoted_name(select->column_text(0)),
                         select->column_text(2));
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
  if (auto st = db.exec("DROP TABLE " + sqlite::quoted_name(kFullText)); !st) return fail(st.error());
  return sql;
}

// A fresh table filled from the builder's tables matches the task rows only
// when they are exactly the rows handed to it; for no task at all, filling
// it from the rows costs nothing and records the totals of an empty table.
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

Result<ForeignKeysOff> ForeignKeysOff::begin(sqlite::Database& db) {
  if (auto st = db.exec("PRAGMA foreign_keys = OFF"); !st) return fail(st.error());
  return ForeignKeysOff(db);
}

ForeignKeysOff::ForeignKeysOff(ForeignKeysOff&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

ForeignKeysOff::~ForeignKeysOff() {
  if (db_ != nullptr) (void)db_->exec("PRAGMA foreign_keys = ON");
}

Result<RebuildSettings> RebuildSettings::begin(sqlite::Database& db) {
  auto cache = read_setting(db, "PRAGMA cache_size", -schema::kOneShotCacheKib);
  if (!cache) return fail(cache.error());
  auto secure_delete = read_setting(db, "PRAGMA secure_delete", 1);
  if (!secure_delete) return fail(secure_delete.error());
  if (auto set = schema::set_page_cache(db, schema::kRebuildCacheKib); !set) return fail(set.error());
  RebuildSettings settings(db, *cache, *secure_delete);
  if (auto set = db.exec("PRAGMA secure_delete = 0"); !set) return fail(set.error());
  return settings;
}

RebuildSettings::RebuildSettings(RebuildSettings&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), cache_(other.cache_), secure_delete_(other.secure_delete_) {}

RebuildSettings::~RebuildSettings() {
  if (db_ == nullptr) return;
  (void)db_->exec("PRAGMA cache_size = " + std::to_string(cache_));
  (void)db_->exec("PRAGMA secure_delete = " + std::to_string(secure_delete_));
}

}  // namespace vostrel::index::indexer
