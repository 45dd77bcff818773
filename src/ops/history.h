// A task's history rebuilt from the audit log: which fields each update
// changed, and when the task entered its current status. Computed afresh on
// every call; nothing is stored.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "error/error.h"
#include "index/indexer.h"
#include "ops/audit.h"
#include "ops/context.h"
#include "parser/task.h"
#include "timestamp/timestamp.h"

namespace vostrel::ops::history {

// One "task.update" that changed at least one compared field.
struct FieldChange {
  std::string audit_id;
  std::string op_name;
  std::string actor;
  std::string timestamp;  // as stored
  std::vector<std::string> fields_changed;  // ascending
  nlohmann::json diffs;  // field -> {"from": before, "to": after}, null when absent

  bool operator==(const FieldChange&) const = default;
};

// The newest 1000 audit entries whose changed-files list holds exactly
// `path`, newest first.
// Takes the index mutex for the query only.
Result<std::vector<audit::AuditEntry>> list_for_path(const index::indexer::Indexer& indexer,
                                                     const std::filesystem::path& path);

// {field: {"from", "to"}} for each of title, description, status, priority,
// story_points, parent_id, due, start_date, estimated_completion, tags,
// assignees, depends_on and sprint that differs; every other field is
// ignored. Lists compare in order. Empty object when nothing differs.
nlohmann::json diff_metadata(const parser::task::TaskMetadata& before,
                             const parser::task::TaskMetadata& after);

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
