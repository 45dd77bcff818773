// The index queries of the epic, sprint and milestone operations: the tasks
// that name an epic or a sprint. Each runs on a connection the caller holds
// under the index mutex (indexer::Indexer::lock) and changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "index/sqlite.h"
#include "parser/id.h"

namespace vostrel::index::planning_queries {

// The task front-matter key that names a planning entity.
enum class TaskKey { Epic, Sprint };

// How many indexed tasks hold exactly `name` (compared byte for byte) under
// `key`. Errors: the INDEX error of the statement.
Result<std::int64_t> count_tasks_naming(sqlite::Database& db, TaskKey key, std::string_view name);

// How many indexed tasks hold exactly `epic_name` under `epic` and exactly
// `status` as their status. Errors: the INDEX error of the statement.
Result<std::int64_t> count_epic_tasks_with_status(sqlite::Database& db, std::string_view epic_name,
                                                  std::string_view status);

// The ids of the indexed tasks whose `epic` is exactly `epic_name`, in path
// order, stopping at `limit`; rows whose id breaks the identifier rules are
// passed over and not counted. Errors: INTERNAL "prepare epic task query:
// {sqlite}" and "read row: {sqlite}".
Result<std::vector<parser::id::EntityId>> epic_task_ids(sqlite::Database& db, std::string_view epic_name,
                                                        std::size_t limit);

}  // namespace vostrel::index::planning_queries
