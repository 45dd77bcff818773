// A task's history rebuilt from the audit log: which fields each update
// changed, and when the task entered its current status. Computed afresh on
// every call; nothing is stored.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "error/error.h"
#include "index/audit_log.h"
#include "index/indexer.h"
#include "ops/context.h"
#include "parser/task.h"
#include "timestamp/timestamp.h"

namespace vostrel::ops::history {

// One "task.update" that changed at least one compared field.
struct FieldChange {
  std::string audit_id;
  std::string op_name;
  std::string actor;
  std::string timestamp;                    // as stored
  std::vector<std::string> fields_changed;  // ascending
  nlohmann::json diffs;                     // field -> {"from": before, "to": after}, null when absent

  bool operator==(const FieldChange&) const = default;
};

// The newest 1000 audit entries whose changed-files list holds exactly
// `path`, newest first, without their undo bytes.
// Takes the index mutex for the query only.
Result<std::vector<index::audit_log::AuditSummary>> list_for_path(const index::indexer::Indexer& indexer,
                                                                  const std::filesystem::path& path);

// {field: {"from", "to"}} for each of title, description, status, priority,
// story_points, parent_id, due, start_date, estimated_completion, tags,
// assignees, depends_on and sprint that differs; every other field is
// ignored. Lists compare in order. Empty object when nothing differs.
nlohmann::json diff_metadata(const parser::task::TaskMetadata& before,
                             const parser::task::TaskMetadata& after);

// A task's field history rebuilt one change at a time, newest first. An
// entry is read from the audit log only when its change, or an older one, is
// asked for, so a feed that shows one page reads only the entries the page
// reaches.
class FieldHistory {
 public:
  // The history of the task at `path` (as for field_history) whose metadata
  // is now `current`: the keys of the entries field_history would read.
  // Takes the index mutex for the query only. Errors: the mutex and the
  // audit query's.
  static Result<FieldHistory> load(const context::OperationContext& ctx, parser::task::TaskMetadata current,
                                   const std::filesystem::path& path);

  // One task whose history load_all reads.
  struct Source {
    parser::task::TaskMetadata current;
    std::filesystem::path path;
  };
  // As load for each source, in order, read in one period of the index mutex
  // and one read transaction. Errors: the mutex and the audit queries'.
  static Result<std::vector<FieldHistory>> load_all(const context::OperationContext& ctx,
                                                    std::vector<Source> sources);

  // The entries of the task's file, newest first; each can become one change.
  std::size_t size() const { return entries_.size(); }
  // The stored timestamp of entry `i` (< size()).
  const std::string& timestamp(std::size_t i) const { return entries_[i].timestamp; }
  // The change of entry `i` (< size()); null when it is no "task.update" with
  // an undo record, changed none of the compared fields, or its record or
  // prior text cannot be read (its changes then show in the next older
  // readable update). Reads the entries up to `i` that were not read yet,
  // taking the index mutex for each, and loads an undo record only for a
  // "task.update" among them. Errors: the mutex and the audit query's.
  Result<const FieldChange*> change(std::size_t i);

 private:
  FieldHistory(const index::indexer::Indexer& indexer, parser::task::TaskMetadata current,
               std::filesystem::path path, std::vector<index::audit_log::AuditKey> entries);

  const index::indexer::Indexer* indexer_;
  parser::task::TaskMetadata next_;  // the metadata after the first unread entry
  std::filesystem::path path_;
  std::vector<index::audit_log::AuditKey> entries_;
  std::vector<std::optional<FieldChange>> changes_;  // of the entries read so far
};

// The task's changes, newest first. `path` is the task file's full path as the
// task operations store it (root / "tasks" / "<id>.md"). Updates whose undo
// record or prior text cannot be read are passed over silently, so their
// changes show in the next older readable update. Errors: the mutex and the
// audit query's only.
Result<std::vector<FieldChange>> field_history(const context::OperationContext& ctx,
                                               const parser::task::TaskMetadata& current,
                                               const std::filesystem::path& path);

// The moment the task entered its current status: the time of the newest
// readable "task.update" whose prior status differs (now when its stamp does
// not parse); else the oldest parseable "task.create" stamp; else the task's
// `created_at`, else its `updated_at`, else now.
Result<timestamp::Timestamp> status_since(const context::OperationContext& ctx,
                                          const parser::task::TaskMetadata& current,
                                          const std::filesystem::path& path);

}  // namespace vostrel::ops::history
