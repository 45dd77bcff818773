// Reads of the `tasks` rows that operations make besides search: the members
// of one epic or sprint, how many tasks have a status, and where a task's
// file is. Every function here runs with the index mutex held by the caller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error/error.h"
#include "index/sqlite.h"

namespace vostrel::index::task_queries {

// Which column names the group a task belongs to.
enum class GroupColumn { Epic, Sprint };

// The `id` texts of the tasks of one group, one row at a time, in byte order
// of their file paths. Must not outlive its Database, and the caller holds
// the index mutex while it lives.
class GroupMembers {
 public:
  // Prepares the query for the rows whose `column` equals `value` and, when
  // `status` is given, whose status equals it. INDEX error when the
  // statement cannot be prepared.
  static Result<GroupMembers> open(sqlite::Database& db, GroupColumn column, std::string_view value,
                                   const std::optional<std::string>& status);

  // The next row's id text; nothing after the last row. INDEX error when a
  // row cannot be read; a bound text beyond SQLite's length limit fails the
  // first call.
  Result<std::optional<std::string>> next();

 private:
  explicit GroupMembers(sqlite::Statement stmt) : stmt_(std::move(stmt)) {}

  sqlite::Statement stmt_;
};

// How many tasks have status `status` (compared byte for byte). INDEX error
// with SQLite's text.
Result<std::uint64_t> count_with_status(sqlite::Database& db, std::string_view status);

// The path text of the file the index holds for the task `id` (compared byte
// for byte); nothing when no row has that id. INDEX error with SQLite's text.
Result<std::optional<std::string>> indexed_task_path(sqlite::Database& db, std::string_view id);

}  // namespace vostrel::index::task_queries
