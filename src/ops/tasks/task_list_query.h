// What the task lists of an epic and of a sprint share: the index query that
// names the member tasks and the reading of their files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "error/error.h"
#include "index/indexer.h"
#include "index/task_queries.h"
#include "parser/id.h"

namespace vostrel::ops::context {
struct OperationContext;
}

namespace vostrel::ops::tasks {

// The identifiers of the indexed tasks whose column equals `value` (and whose
// status equals `status` when given), in byte order of their file paths.
// Rows whose id is not a valid identifier are skipped. The index mutex is
// held only while the rows are read. INTERNAL errors: "index mutex
// poisoned", "prepare task query: {}", "read row: {}".
Result<std::vector<parser::id::EntityId>> query_task_ids(const index::indexer::Indexer& indexer,
                                                         index::task_queries::GroupColumn column,
                                                         std::string_view value,
                                                         const std::optional<std::string>& status);

// The task JSON view of each task's file, in order, with "path" added (the
// root joined with "tasks" and "{id}.md"). A file that is missing, cannot be
// read or parsed, or resolves outside the tasks folder is left out. Never fails.
nlohmann::json hydrate_task_rows(const context::OperationContext& ctx,
                                 const std::vector<parser::id::EntityId>& ids);

}  // namespace vostrel::ops::tasks
