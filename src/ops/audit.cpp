#include "ops/audit.h"

#include <algorithm>
#include <span>

#include <nlohmann/json.hpp>

#include "index/sqlite.h"
#include "json/writer.h"
#include "timestamp/timestamp.h"
#include "uuid/uuid.h"

namespace vostrel::ops::audit {

namespace {

constexpr std::uint64_t kDefaultLimit = 100;
constexpr std::uint64_t kMaxLimit = 1000;

// The path as it appears inside the stored JSON array text (escaped as the
// JSON writer escapes it), then escaped for LIKE with '\' as escape
// character so that '%' and '_' in a path match only themselves.
std::string path_like_pattern(std::string_view path) {
  std::string quoted = json::quote(path);
  std::string_view inner(quoted);
  inner = inner.substr(1, inner.size() - 2);
  std::string pattern = "%";
  for (char c : inner) {
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  pattern += '%';
  return pattern;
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

constexpr std::string_view kEntryColumns =
    "SELECT id, op_name, actor, params_hash, timestamp, files_changed, undo_data";

// The entry of the current row of a statement selecting kEntryColumns.
AuditEntry read_entry(index::sqlite::Statement& stmt) {
  AuditEntry entry;
  entry.id = stmt.column_text(0);
  entry.op_name = stmt.column_text(1);
  entry.actor = stmt.column_text(2);
  entry.params_hash = stmt.column_text(3);
  entry.timestamp = stmt.column_text(4);
  entry.files_changed = parse_files_changed(stmt.column_text(5));
  if (!stmt.column_is_null(6)) {
    auto blob = stmt.column_blob(6);
    entry.undo_data = std::string(blob.begin(), blob.end());
  }
  return entry;
}

// length() of a BLOB is read from the row's header, so the undo bytes are
// never loaded; NULL and empty bytes both count as none.
constexpr std::string_view kSummaryColumns =
    "SELECT id, op_name, actor, timestamp, files_changed, ifnull(length(undo_data), 0) > 0";

// The summary of the current row of a statement selecting kSummaryColumns.
AuditSummary read_summary(index::sqlite::Statement& stmt) {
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
Result<std::vector<Row>> select_filtered(index::sqlite::Database& db, const AuditFilter& filter,
                                         std::string_view columns,
                                         Row (*read)(index::sqlite::Statement&)) {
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

  const std::uint64_t limit = std::clamp<std::uint64_t>(filter.limit.value_or(kDefaultLimit), 1,
                                                        kMaxLimit);
  const std::uint64_t offset = filter.offset.value_or(0);

  auto stmt = db.cached(sql);
  if (!stmt) return fail(stmt.error());
  int index = 1;
  for (const auto& param : params) (*stmt)->bind_text(index++, param);
  (*stmt)->bind_uint64(index++, limit);
  (*stmt)->bind_uint64(index, offset);

  // Not reserved up to the limit: one file's history asks for 1000 entries
  // and usually finds a handful.
  std::vector<Row> rows;
  for (;;) {
    auto row = (*stmt)->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    rows.push_back(read(**stmt));
  }
  return rows;
}

// The row of the entry with `id`, read by `read` from the SELECT list
// `columns` over audit_log; nullopt when there is none.
template <class Row>
Result<std::optional<Row>> select_by_id(index::sqlite::Database& db, std::string_view id,
                                        std::string_view columns,
                                        Row (*read)(index::sqlite::Statement&)) {
  auto stmt = db.cached(std::string(columns) + " FROM audit_log WHERE id = ?1");
  if (!stmt) return fail(stmt.error());
  (*stmt)->bind_text(1, id);
  auto row = (*stmt)->step();
  if (!row) return fail(row.error());
  if (!*row) return std::optional<Row>();
  return std::optional<Row>(read(**stmt));
}

}  // namespace

AuditEntry AuditEntry::make(std::string op_name, const actor::Actor& actor,
                            std::string params_hash, std::vector<std::string> files_changed,
                            std::optional<std::string> undo_data) {
  AuditEntry entry;
  entry.id = uuid::to_string(uuid::new_v7());
  entry.op_name = std::move(op_name);
  entry.actor = actor.as_audit_string();
  entry.params_hash = std::move(params_hash);
  entry.timestamp = timestamp::format_index(timestamp::now());
  entry.files_changed = std::move(files_changed);
  entry.undo_data = std::move(undo_data);
  return entry;
}

Status insert_audit(index::sqlite::Database& db, const AuditEntry& entry) {
  auto stmt = db.cached(
      "INSERT INTO audit_log (id, op_name, actor, params_hash, timestamp, files_changed, "
      "undo_data) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  if (!stmt) return fail(stmt.error());
  (*stmt)->bind_text(1, entry.id)
      .bind_text(2, entry.op_name)
      .bind_text(3, entry.actor)
      .bind_text(4, entry.params_hash)
      .bind_text(5, entry.timestamp)
      .bind_text(6, files_changed_json(entry.files_changed));
  if (entry.undo_data) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(entry.undo_data->data());
    (*stmt)->bind_blob(7, std::span<const std::uint8_t>(bytes, entry.undo_data->size()));
  } else {
    (*stmt)->bind_null(7);
  }
  return (*stmt)->run();
}

Result<std::vector<AuditEntry>> list_audit(index::sqlite::Database& db, const AuditFilter& filter) {
  return select_filtered(db, filter, kEntryColumns, read_entry);
}

Result<std::vector<AuditSummary>> list_summaries(index::sqlite::Database& db,
                                                 const AuditFilter& filter) {
  return select_filtered(db, filter, kSummaryColumns, read_summary);
}

Result<std::vector<AuditKey>> list_file_keys(index::sqlite::Database& db, std::string_view path,
                                             std::uint64_t limit) {
  // The same entries and order as list_audit's file filter: the index of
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

Result<std::optional<AuditEntry>> find_audit(index::sqlite::Database& db, std::string_view id) {
  return select_by_id(db, id, kEntryColumns, read_entry);
}

Result<std::optional<AuditSummary>> find_summary(index::sqlite::Database& db, std::string_view id) {
  return select_by_id(db, id, kSummaryColumns, read_summary);
}

}  // namespace vostrel::ops::audit
