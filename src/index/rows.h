// Row writers: one parsed entity file becomes its rows in the index. Each runs
// inside the caller's transaction with the index mutex held, replaces the
// file's earlier rows and ends with the file's `files_meta` row (parsed_ok 1).
// On failure the first failing statement's INDEX error; the caller rolls back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "index/sqlite.h"
#include "parser/doc.h"
#include "parser/epic.h"
#include "parser/milestone.h"
#include "parser/sprint.h"
#include "parser/task.h"

namespace vostrel::index::indexer {

// The distinct wikilink targets of a task body ("[[" 1–64 of A–Z a–z 0–9 _ -
// "]]"), left to right, without `own_id`.
std::vector<std::string> wikilink_targets(std::string_view body, std::string_view own_id);

// The `tasks` row (replacing any row with the same id or the same path) and
// the task's assignees, checklist, tags, dependencies and wikilinks.
// `project_name` fills the project column when the task names none; `now` (index
// time) fills missing created_at/updated_at. A checklist item id that
// another task's row holds is the PARSE error of `path` "checklist item id
// {id} is also held by {that task's path}", the path relative to the project
// root keyed `root` (see relative_key), with part of the rows written.
Status upsert_task_row(sqlite::Database& db, std::string_view project_name, std::string_view root,
                       const std::filesystem::path& path, const parser::task::TaskFile& task,
                       std::uint64_t size_bytes, std::string_view hash, std::string_view now);

// Deletes the task row keyed `key` (see path_text), if any, with its
// outgoing wikilinks; its other child rows go through the cascade.
Status delete_task_row_at(sqlite::Database& db, std::string_view key);

// As `upsert_task_row`, for a task whose id and path have no rows in the
// index yet (a rebuild that has not met them): the same rows, without the
// deletes that would find nothing. `mtime_ns` is the file's
// `file_mtime_ns_or_now`, read by the caller.
Status insert_new_task_row(sqlite::Database& db, std::string_view project_name, std::string_view root,
                           const std::filesystem::path& path, const parser::task::TaskFile& task,
                           std::uint64_t size_bytes, std::string_view hash, std::string_view now,
                           std::int64_t mtime_ns);

// The `docs` row of a document (keyed by path). Its project is the front
// matter's task-style `project`, else `project_name`; created_at stays NULL
// without metadata (no fallback to `now`).
Status upsert_doc_row(sqlite::Database& db, std::string_view project_name, const std::filesystem::path& path,
                      const parser::doc::DocFile& doc, std::uint64_t size_bytes, std::string_view hash,
                      std::string_view now);

// The `sprints`, `milestones` and `epics` rows (replacing any row with the
// same id or the same path). A milestone's project is its own, never a default.
Status upsert_sprint_row(sqlite::Database& db, const std::filesystem::path& path,
                         const parser::sprint::SprintFile& sprint, std::uint64_t size_bytes,
                         std::string_view hash, std::string_view now);
Status upsert_milestone_row(sqlite::Database& db, const std::filesystem::path& path,
                            const parser::milestone::MilestoneFile& milestone, std::uint64_t size_bytes,
                            std::string_view hash, std::string_view now);
Status upsert_epic_row(sqlite::Database& db, const std::filesystem::path& path,
                       const parser::epic::EpicFile& epic, std::uint64_t size_bytes, std::string_view hash,
                       std::string_view now);

}  // namespace vostrel::index::indexer
