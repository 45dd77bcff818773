#include "index/audit_log.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

#include <nlohmann/json.hpp>

#include "index/like.h"
#include "json/writer.h"

namespace vostrel::index::audit_log {

namespace {

constexpr std::uint64_t kDefaultLimit = 100;
constexpr std::uint64_t kMaxLimit = 1000;

// The path as it appears inside the stored JSON array text (escaped as the
// JSON writer escapes it), as a LIKE pattern in which '%' and '_' in the
// path match only themselves.
std::string path_like_pattern(std::string_view path) {
  std::string quoted = json::quote(path);
  std::string_view inner(quoted);
  return like::anywhere(inner.substr(1, inner.size() - 2));
}

// The compact JSON array of the paths, escaped as the JSON writer escapes
// strings (so the path filter can spell a path the same way).
std::string files_changed_json(const std::vector<std::string>& files) {
  std::string out = "[";
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0) out += ',';
    json::append_quoted(out, files[i]);
  }
  out += ']';
  return out;
}

std::vector<std::string> parse_files_changed(const std::string& text) {
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  std::vector<std::string> files;
  if (!parsed.is_array()) return files;
  files.reserve(parsed.size());
  for (const auto& element : parsed) {
    if (!element.is_string()) return {};
    files.push_back(element.get<std::string>());
  }
  return files;
}

constexpr std::string_view kRowColumns =
    "SELECT id, op_name, actor, params_hash, timestamp, files_changed, undo_data";

// The row of the current row of a statement selecting kRowColumns.
AuditRow read_row(sqlite::Statement& stmt) {
  AuditRow row;
  row.id = stmt.column_text(0);
  row.op_name = stmt.column_text(1);
  row.actor = stmt.column_text(2);
  row.params_hash = stmt.column_text(3);
  row.timestamp = stmt.column_text(4);
  row.files_changed = parse_files_changed(stmt.column_text(5));
  if (!stmt.column_is_null(6)) {
    auto blob = stmt.column_blob(6);
    row.undo_data = std::string(blob.begin(), blob.end());
  }
  return row;
}

// length() of a BLOB is read from the row's header, so the undo bytes are
// never loaded; NULL and empty bytes both count as none.
constexpr std::string_view kSummaryColumns =
    "SELECT id, op_name, actor, timestamp, files_changed, ifnull(length(undo_data), 0) > 0";

// The summary of the current row of a statement selecting kSummaryColumns.
AuditSummary read_summary(sqlite::Statement& stmt) {
  AuditSummary summary;
  summary.id = stmt.column_text(0);
  summary.op_name = stmt.column_text(1);
  summary.actor = stmt.column_text(2);
  summary.timestamp = stmt.column_text(3);
  summary.files_changed = parse_files_changed(stmt.column_text(4));
  summary.has_undo = stmt.column_int64(5) != 0;
  return summary;
}

// The rows matching `filter`, newest first, each read by `read` from the
// SELECT list `columns` over audit_log.
template <class Row>
Result<std::vector<Row>> select_filtered(sqlite::Database& db, const AuditFilter& filter,
                                         std::string_view columns, Row (*read)(sqlite::Statement&)) {
  std::string sql = std::string(columns) + " FROM audit_log";
  std::vector<std::string> conditions;
  std::vector<std::string> params;
  auto add = [&](const std::optional<std::string>& value, const char* condition) {
    if (!value) return;
    conditions.emplace_back(condition);
    params.push_back(*value);
  };
  add(filter.actor, "actor = ?");
  add(filter.op_name, "op_name = ?");
  add(filter.since, "timestamp >= ?");
  add(filter.until, "timestamp <= ?");
  if (filter.path) {
    conditions.emplace_back("files_changed LIKE ? ESCAPE '\\'");
    params.push_back(path_like_pattern(*filter.path));
  }
  add(filter.file, "id IN (SELECT audit_id FROM audit_files WHERE path = ?)");
  for (std::size_t i = 0; i < conditions.size(); ++i) {
    sql += i == 0 ? " WHERE " : " AND ";
    sql += conditions[i];
  }
  sql += " ORDER BY timestamp DESC, id DESC LIMIT ? OFFSET ?";

  const std::uint64_t limit = std::clamp<std::uint64_t>(filter.limit.value_or(kDefaultLimit), 1, kMaxLimit);
  const std::uint64_t offset = filter.offset.value_or(0);

  auto stmt = db.cached(sql);
  if (!stmt) return fail(stmt.error());
  int index = 1;
  for (const auto& param : params) (*stmt)->bind_text(index++, param);
  (*stmt)->bind_uint64(index++, limit);
  (*stmt)->bind_uint64(index, offset);

  // Not reserved up to the limit: one file's history asks for 1000 rows and
  // usually finds a handful.
  std::vector<Row> rows;
  for (;;) {
    auto row = (*stmt)->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    rows.push_back(read(**stmt));
  }
  return rows;
}

// The row with `id`, read by `read` from the SELECT list `columns` over
// audit_log; nullopt when there is none.
template <class Row>
Result<std::optional<Row>> select_by_id(sqlite::Database& db, std::string_view id, std::string_view columns,
                                        Row (*read)(sqlite::Statement&)) {
  auto stmt = db.cached(std::string(columns) + " FROM audit_log WHERE id = ?1");
  if (!stmt) return fail(stmt.error());
  (*stmt)->bind_text(1, id);
  auto row = (*stmt)->step();
  if (!row) return fail(row.error());
  if (!*row) return std::optional<Row>();
  return std::optional<Row>(read(**stmt));
}

}  // namespace

Status insert(sqlite::Database& db, const AuditRow& row) {
  auto stmt = db.cached(
      "INSERT INTO audit_log (id, op_name, actor, params_hash, timestamp, files_changed, "
      "undo_data) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  if (!stmt) return fail(stmt.error());
  (*stmt)
      ->bind_text(1, row.id)
      .bind_text(2, row.op_name)
      .bind_text(3, row.actor)
      .bind_text(4, row.params_hash)
      .bind_text(5, row.timestamp)
      .bind_text(6, files_changed_json(row.files_changed));
  if (row.undo_data) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(row.undo_data->data());
    (*stmt)->bind_blob(7, std::span<const std::uint8_t>(bytes, row.undo_data->size()));
  } else {
    (*stmt)->bind_null(7);
  }
  return (*stmt)->run();
}

Result<std::vector<AuditRow>> list(sqlite::Database& db, const AuditFilter& filter) {
  return select_filtered(db, filter, kRowColumns, read_row);
}

Result<std::vector<AuditSummary>> list_summaries(sqlite::Database& db, const AuditFilter& filter) {
  return select_filtered(db, filter, kSummaryColumns, read_summary);
}

Result<std::vector<AuditKey>> list_file_keys(sqlite::Database& db, std::string_view path,
                                             std::uint64_t limit) {
  // The same rows and order as the file filter of `list`: the index of
  // changed files holds one row per entry and path, with the entry's
  // timestamp, and the entry must still be in the log.
  auto stmt = db.cached(
      "SELECT f.audit_id, f.timestamp FROM audit_files f WHERE f.path = ?1 "
      "AND EXISTS (SELECT 1 FROM audit_log WHERE id = f.audit_id) "
      "ORDER BY f.timestamp DESC, f.audit_id DESC LIMIT ?2");
  if (!stmt) return fail(stmt.error());
  (*stmt)->bind_text(1, path).bind_uint64(2, std::clamp<std::uint64_t>(limit, 1, kMaxLimit));
  std::vector<AuditKey> keys;
  for (;;) {
    auto row = (*stmt)->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    keys.push_back(AuditKey{(*stmt)->column_text(0), (*stmt)->column_text(1)});
  }
  return keys;
}

Result<std::optional<AuditRow>> find(sqlite::Database& db, std::string_view id) {
  return select_by_id(db, id, kRowColumns, read_row);
}

Result<std::optional<AuditSummary>> find_summary(sqlite::Database& db, std::string_view id) {
  return select_by_id(db, id, kSummaryColumns, read_summary);
}

Status reroot(sqlite::Database& db, std::string_view from, std::string_view to) {
  const std::string inside = std::string(from) + "/";
  const auto moved = [&](const std::string& path) -> std::optional<std::string> {
    if (path != from && !path.starts_with(inside)) return std::nullopt;
    return std::string(to) + path.substr(from.size());
  };
  // The files under `from` sort between "{from}/" and "{from}0" ('0'
  // follows '/'), so the index of changed files finds them without a scan.
  auto files = db.prepare(
      "SELECT rowid, audit_id, path FROM audit_files "
      "WHERE path = ?1 OR (path >= ?2 AND path < ?3) ORDER BY audit_id");
  if (!files) return fail(files.error());
  files->bind_text(1, from).bind_text(2, inside).bind_text(3, std::string(from) + "0");
  struct Moved {
    std::int64_t rowid;
    std::string audit_id;
    std::string path;
  };
  std::vector<Moved> found;
  for (;;) {
    auto row = files->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    if (auto path = moved(files->column_text(2))) {
      found.push_back({files->column_int64(0), files->column_text(1), std::move(*path)});
    }
  }
  auto rename = db.prepare("UPDATE audit_files SET path = ?2 WHERE rowid = ?1");
  if (!rename) return fail(rename.error());
  auto read = db.prepare("SELECT files_changed FROM audit_log WHERE id = ?1");
  if (!read) return fail(read.error());
  auto rewrite = db.prepare("UPDATE audit_log SET files_changed = ?2 WHERE id = ?1");
  if (!rewrite) return fail(rewrite.error());
  for (std::size_t i = 0; i < found.size(); ++i) {
    rename->reset();
    rename->bind_int64(1, found[i].rowid).bind_text(2, found[i].path);
    if (auto st = rename->run(); !st) return st;
    // Each row's list is rewritten once, at the first of its files.
    if (i > 0 && found[i - 1].audit_id == found[i].audit_id) continue;
    read->reset();
    read->bind_text(1, found[i].audit_id);
    auto row = read->step();
    if (!row) return fail(row.error());
    if (!*row) continue;
    // A list that reads as empty (not an array of texts) shows no file, and
    // is left as written.
    std::vector<std::string> listed = parse_files_changed(read->column_text(0));
    if (listed.empty()) continue;
    for (auto& path : listed) {
      if (auto now = moved(path)) path = std::move(*now);
    }
    rewrite->reset();
    rewrite->bind_text(1, found[i].audit_id).bind_text(2, files_changed_json(listed));
    if (auto st = rewrite->run(); !st) return st;
  }
  return {};
}

std::uint64_t max_row_bytes(sqlite::Database& db) {
  return static_cast<std::uint64_t>(sqlite3_limit(db.handle(), SQLITE_LIMIT_LENGTH, -1));
}

}  // namespace vostrel::index::audit_log
