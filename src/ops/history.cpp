/*
 * Rebuilds a task file's change history from the audit log, newest entry first. Each "task.update"
 * entry that kept an undo record yields the metadata as it stood before that update; diffing it
 * against the state after the update shows which fields that entry changed. FieldHistory reads
 * only the entry keys up front, then loads and diffs entries lazily as change() is asked for them,
 * carrying the "after" state from one entry to the next older one. status_since walks the same
 * entries to find when the current status began.
 */
#include "ops/history.h"

#include <algorithm>
#include <optional>

#include "fs/path_text.h"
#include "index/sqlite.h"
#include "ops/undo_records.h"
#include "parser/reader.h"

namespace vostrel::ops::history {

namespace {

namespace audit_log = index::audit_log;
using audit_log::AuditKey;
using audit_log::AuditSummary;
using parser::task::TaskMetadata;

// Cap on the audit entries read per file; an older change beyond it is never seen by a history or
// by status_since.
constexpr std::uint64_t kMaxEntries = 1000;

// An empty value becomes JSON null, so a missing value compared with a present one counts as a
// difference.
template <class T, class F>
nlohmann::json optional_json(const std::optional<T>& value, F convert) {
  return value ? nlohmann::json(convert(*value)) : nlohmann::json(nullptr);
}

nlohmann::json text_json(const std::optional<std::string>& value) {
  return optional_json(value, [](const std::string& s) { return s; });
}

nlohmann::json date_json(const std::optional<timestamp::Date>& value) {
  return optional_json(value, [](const timestamp::Date& d) { return timestamp::format_date(d); });
}

// Only updates that kept an undo record can show what changed, because the prior text comes from
// that record.
bool is_update_with_undo(const AuditSummary& entry) {
  return entry.op_name == "task.update" && entry.has_undo;
}

// The keys of the file's newest entries, at most kMaxEntries: what a history
// walks, reading each entry only when it gets there.
Result<std::vector<AuditKey>> file_keys(const index::indexer::Indexer& indexer,
                                        const std::filesystem::path& path) {
  auto conn = indexer.lock();
  if (!conn) return fail(conn.error());
  return audit_log::list_file_keys(conn->db(), fs::path_text(path), kMaxEntries);
}

// One entry by id, without its undo bytes, holding the index mutex for the
// look-up only; none when it has left the log since its key was read.
Result<std::optional<AuditSummary>> find_entry(const index::indexer::Indexer& indexer, std::string_view id) {
  auto conn = indexer.lock();
  if (!conn) return fail(conn.error());
  return audit_log::find_summary(conn->db(), id);
}

// The metadata of the text that the undo record of the update `entry` kept,
// when both the record and the text read. The record, which can be large, is
// loaded here only, holding the index mutex for the look-up only.
Result<std::optional<TaskMetadata>> prior_metadata(const index::indexer::Indexer& indexer,
                                                   const AuditSummary& entry,
                                                   const std::filesystem::path& path) {
  // The lambda scopes the lock to the look-up, so decoding and parsing the possibly large
  // before-text run without holding the index mutex.
  auto found = [&]() -> Result<std::optional<audit_log::AuditRow>> {
    auto conn = indexer.lock();
    if (!conn) return fail(conn.error());
    return audit_log::find(conn->db(), entry.id);
  }();
  if (!found) return fail(found.error());
  // Every failure after the look-up (entry gone, no undo bytes, a record that is not an
  // UndoUpdate, a before-text that does not parse) gives no metadata instead of an error, so one
  // bad entry leaves a gap instead of ending the walk.
  if (!*found || !(*found)->undo_data) return std::optional<TaskMetadata>();
  auto undo = read_undo<UndoUpdate>(*(*found)->undo_data);
  if (!undo) return std::optional<TaskMetadata>();
  auto parsed = parser::parse_str(undo->before, path);
  if (!parsed) return std::optional<TaskMetadata>();
  return std::optional<TaskMetadata>(std::move(parsed->metadata));
}

}  // namespace

Result<std::vector<AuditSummary>> list_for_path(const index::indexer::Indexer& indexer,
                                                const std::filesystem::path& path) {
  audit_log::AuditFilter filter;
  filter.file = fs::path_text(path);
  filter.limit = kMaxEntries;
  filter.offset = 0;
  auto conn = indexer.lock();
  if (!conn) return fail(conn.error());
  return audit_log::list_summaries(conn->db(), filter);
}

// Returns one member per differing field, each holding "from" and "to"; for example, titles "A"
// then "B" with everything else equal give {"title":{"from":"A","to":"B"}}, and equal metadata
// gives an empty object.
nlohmann::json diff_metadata(const TaskMetadata& before, const TaskMetadata& after) {
  nlohmann::json diffs = nlohmann::json::object();
  auto compare = [&](const char* field, nlohmann::json from, nlohmann::json to) {
    if (from != to) diffs[field] = {{"from", std::move(from)}, {"to", std::move(to)}};
  };
  auto id_json = [](const std::optional<parser::id::EntityId>& id) {
    return optional_json(id, [](const parser::id::EntityId& v) { return v.str(); });
  };
  auto points_json = [](const std::optional<std::uint32_t>& points) {
    return optional_json(points, [](std::uint32_t v) { return v; });
  };
  compare("title", before.title, after.title);
  compare("description", text_json(before.description), text_json(after.description));
  compare("status", before.status.slug, after.status.slug);
  compare("priority", std::string(parser::task::to_string(before.priority)),
          std::string(parser::task::to_string(after.priority)));
  compare("story_points", points_json(before.story_points), points_json(after.story_points));
  compare("parent_id", id_json(before.parent_id), id_json(after.parent_id));
  compare("due", date_json(before.due), date_json(after.due));
  compare("start_date", date_json(before.start_date), date_json(after.start_date));
  compare("estimated_completion", date_json(before.estimated_completion),
          date_json(after.estimated_completion));
  compare("tags", before.tags, after.tags);
  compare("assignees", before.assignees, after.assignees);
  compare("depends_on", before.depends_on, after.depends_on);
  compare("sprint", text_json(before.sprint), text_json(after.sprint));
  return diffs;
}

FieldHistory::FieldHistory(const index::indexer::Indexer& indexer, TaskMetadata current,
                           std::filesystem::path path, std::vector<AuditKey> entries)
    : indexer_(&indexer), next_(std::move(current)), path_(std::move(path)), entries_(std::move(entries)) {
  // One slot per entry is reserved, so the pointers that change() returns stay valid while later
  // calls append, as long as i stays below the entry count.
  changes_.reserve(entries_.size());
}

Result<FieldHistory> FieldHistory::load(const context::OperationContext& ctx, TaskMetadata current,
                                        const std::filesystem::path& path) {
  std::vector<Source> sources;
  sources.push_back(Source{std::move(current), path});
  auto histories = load_all(ctx, std::move(sources));
  if (!histories) return fail(histories.error());
  return std::move(histories->front());
}

Result<std::vector<FieldHistory>> FieldHistory::load_all(const context::OperationContext& ctx,
                                                         std::vector<Source> sources) {
  auto conn = ctx.indexer.lock();
  if (!conn) return fail(conn.error());
  // A single deferred transaction reads every source's key list from the same snapshot of the log;
  // only keys are read here, and change() reads the entries later.
  auto tx = index::sqlite::Transaction::begin_deferred(conn->db());
  if (!tx) return fail(tx.error());
  std::vector<FieldHistory> histories;
  histories.reserve(sources.size());
  for (auto& source : sources) {
    auto keys = audit_log::list_file_keys(conn->db(), fs::path_text(source.path), kMaxEntries);
    if (!keys) return fail(keys.error());
    histories.push_back(
        FieldHistory(ctx.indexer, std::move(source.current), std::move(source.path), std::move(*keys)));
  }
  if (auto st = tx->commit(); !st) return fail(st.error());
  return histories;
}

Result<const FieldChange*> FieldHistory::change(std::size_t i) {
  while (changes_.size() <= i) {
    auto entry = find_entry(*indexer_, entries_[changes_.size()].id);
    if (!entry) return fail(entry.error());
    std::optional<TaskMetadata> prior;
    if (*entry && is_update_with_undo(**entry)) {
      auto read = prior_metadata(*indexer_, **entry, path_);
      if (!read) return fail(read.error());
      prior = std::move(*read);
    }
    auto& change = changes_.emplace_back();
    // An entry that is gone, is not an update with undo, or is unreadable leaves an empty slot and
    // next_ unchanged, so the next older entry is diffed against the same state.
    if (!prior) continue;
    const AuditSummary& found = **entry;
    nlohmann::json diffs = diff_metadata(*prior, next_);
    // An update that changed none of the compared fields leaves its slot empty, but next_ still
    // steps back below.
    if (!diffs.empty()) {
      change = FieldChange{found.id, found.op_name, found.actor, found.timestamp, {}, {}};
      for (const auto& [field, diff] : diffs.items()) change->fields_changed.push_back(field);
      change->diffs = std::move(diffs);
    }
    next_ = std::move(*prior);
  }
  return changes_[i] ? &*changes_[i] : nullptr;
}

Result<std::vector<FieldChange>> field_history(const context::OperationContext& ctx,
                                               const TaskMetadata& current,
                                               const std::filesystem::path& path) {
  auto history = FieldHistory::load(ctx, current, path);
  if (!history) return fail(history.error());
  std::vector<FieldChange> changes;
  for (std::size_t i = 0; i < history->size(); ++i) {
    auto change = history->change(i);
    if (!change) return fail(change.error());
    if (*change) changes.push_back(**change);
  }
  return changes;
}

Result<timestamp::Timestamp> status_since(const context::OperationContext& ctx, const TaskMetadata& current,
                                          const std::filesystem::path& path) {
  // Entries are read one at a time, newest first: the walk usually ends at
  // the latest status change, long before a busy file's whole history.
  auto keys = file_keys(ctx.indexer, path);
  if (!keys) return fail(keys.error());
  std::optional<timestamp::Timestamp> created;
  for (const auto& key : *keys) {
    auto found = find_entry(ctx.indexer, key.id);
    if (!found) return fail(found.error());
    if (!*found) continue;
    const AuditSummary& entry = **found;
    if (entry.op_name == "task.create") {
      // Walking newest first, an older creation entry replaces a newer one.
      if (auto stamp = timestamp::parse_rfc3339(entry.timestamp)) created = *stamp;
      continue;
    }
    if (!is_update_with_undo(entry)) continue;
    auto prior = prior_metadata(ctx.indexer, entry, path);
    if (!prior) return fail(prior.error());
    if (!*prior || (*prior)->status == current.status) continue;
    auto stamp = timestamp::parse_rfc3339(entry.timestamp);
    return stamp ? *stamp : timestamp::now();
  }
  // With no such update, the status has held since creation: the oldest creation entry seen, then
  // created_at, then updated_at, then now.
  if (created) return *created;
  if (current.created_at) return *current.created_at;
  if (current.updated_at) return *current.updated_at;
  return timestamp::now();
}

}  // namespace vostrel::ops::history
