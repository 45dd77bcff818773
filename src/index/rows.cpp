/*
 * Turns one parsed entity file into its index rows. Each upsert writer first deletes the rows that
 * share the file's id or path key, then inserts the entity row through a cached prepared
 * statement, then any child rows, and ends with upsert_files_meta. Task files all go through
 * insert_task_rows, which writes the `tasks` row before the assignees, checklist, tags,
 * dependencies and wikilinks, so every child row refers to a task row that already exists.
 * insert_new_task_row skips the deletes and takes the file's mtime from its caller, while
 * upsert_task_row reads the mtime itself after deleting. Every writer stops at the first failing
 * statement and returns that error, leaving the rollback to the caller.
 */
#include "index/rows.h"

#include <algorithm>
#include <optional>

#include <nlohmann/json.hpp>

#include "index/files_meta.h"
#include "timestamp/timestamp.h"
#include "unicode/unicode.h"
#include "uuid/uuid.h"

namespace vostrel::index::indexer {

namespace {

using timestamp::Date;
using timestamp::Timestamp;

// An absent date stays nullopt, so bind_optional_text gets nothing to format; a present one is
// written in the date format, not the timestamp format.
std::optional<std::string> date_text(const std::optional<Date>& date) {
  if (!date) return std::nullopt;
  return timestamp::format_date(*date);
}

// Used wherever a file may omit created_at or updated_at: the caller's `now` text is copied as
// given, while a time from the file is converted to the index format.
std::string index_time_or(const std::optional<Timestamp>& time, std::string_view now) {
  return time ? timestamp::format_index(*time) : std::string(now);
}

// An empty map yields nullopt rather than "{}", so tasks without extra keys keep extra_json NULL.
// If nlohmann throws, for example when dump meets invalid UTF-8, the column gets "{}" and the task
// row is still written.
std::optional<std::string> extra_json(const parser::task::Extra& extra) {
  if (extra.empty()) return std::nullopt;
  try {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, value] : extra) object[key] = value;
    return object.dump();
  } catch (const nlohmann::json::exception&) {
    return std::string("{}");
  }
}

// Only ASCII letters, digits, '_' and '-' can appear in a target, so any space or non-ASCII byte
// ends the scan of a candidate.
bool wikilink_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Runs `sql` once per value, each bound with `task_id` as ?1 and the value as ?2.
Status run_pairs(sqlite::Database& db, const char* sql, std::string_view task_id,
                 const std::vector<std::string>& values) {
  // An empty list returns before the statement is even prepared.
  if (values.empty()) return {};
  auto stmt = db.cached(sql);
  if (!stmt) return fail(stmt.error());
  for (const std::string& value : values) {
    (*stmt)->bind_text(1, task_id).bind_text(2, value);
    if (auto st = (*stmt)->run(); !st) return st;
  }
  return {};
}

Status insert_task(sqlite::Database& db, std::string_view project_name, const std::string& path,
                   const parser::task::TaskFile& task, std::string_view hash, std::string_view now) {
  const auto& m = task.metadata;
  // All 21 parameters are bound on every call, with explicit NULLs included, so the result never
  // depends on bindings left over from the cached statement's previous use.
  auto stmt = db.cached(
      "INSERT INTO tasks (id, path, project, title, body, status, priority, due, created_at, "
      "updated_at, content_hash, order_key, extra_json, description, parent_id, story_points, "
      "start_date, estimated_completion, completed_at, sprint, epic) VALUES (?1, ?2, ?3, ?4, ?5, "
      "?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21)");
  if (!stmt) return fail(stmt.error());
  sqlite::Statement& s = **stmt;
  // The path column gets the caller's key (path_text of the file), and the project falls back to
  // `project_name` only when the front matter names none.
  s.bind_text(1, m.id.str())
      .bind_text(2, path)
      .bind_text(3, m.project ? std::string_view(*m.project) : project_name)
      .bind_text(4, m.title)
      .bind_text(5, task.body)
      .bind_text(6, m.status.slug)
      .bind_text(7, parser::task::to_string(m.priority))
      .bind_optional_text(8, date_text(m.due))
      .bind_text(9, index_time_or(m.created_at, now))
      .bind_text(10, index_time_or(m.updated_at, now))
      .bind_text(11, hash)
      .bind_optional_text(12, m.order)
      .bind_optional_text(13, extra_json(m.extra))
      .bind_optional_text(14, m.description);
  // parent_id and story_points have no optional-binding helper, so their NULL is bound by hand.
  if (m.parent_id) {
    s.bind_text(15, m.parent_id->str());
  } else {
    s.bind_null(15);
  }
  if (m.story_points) {
    s.bind_int64(16, *m.story_points);
  } else {
    s.bind_null(16);
  }
  s.bind_optional_text(17, date_text(m.start_date)).bind_optional_text(18, date_text(m.estimated_completion));
  if (m.completed_at) {
    // completed_at uses the file timestamp format, unlike created_at and updated_at, which use the
    // index format.
    s.bind_text(19, timestamp::format_file(*m.completed_at));
  } else {
    s.bind_null(19);
  }
  s.bind_optional_text(20, m.sprint).bind_optional_text(21, m.epic);
  return s.run();
}

// The PARSE error of the task file at `path` whose checklist item `item_id`
// another task's row already holds (a copied file), naming that task's file
// relative to the project root keyed `root`.
Result<VostrelError> checklist_item_held(sqlite::Database& db, std::string_view root,
                                         const std::filesystem::path& path, const std::string& item_id) {
  // The LEFT JOIN keeps a checklist row whose task row is gone; that holder is then named "task
  // <id>" instead of by path.
  auto stmt = db.cached(
      "SELECT c.task_id, t.path FROM task_checklist c LEFT JOIN tasks t ON t.id = c.task_id "
      "WHERE c.item_id = ?1");
  if (!stmt) return fail(stmt.error());
  (*stmt)->bind_text(1, item_id);
  auto row = (*stmt)->step();
  if (!row) return fail(row.error());
  // When the query finds no row, the message says "another task". The Result fails only if the
  // lookup itself fails; its success value is the PARSE error to return.
  std::string holder = "another task";
  if (*row) {
    holder = (*stmt)->column_is_null(1) ? "task " + (*stmt)->column_text(0)
                                        : relative_key((*stmt)->column_text(1), root);
  }
  return VostrelError::parse(path, "checklist item id " + item_id + " is also held by " + holder);
}

// The checklist rows. An item id that another task's row holds is the
// file's failure (see checklist_item_held), not one of the index.
Status insert_checklist(sqlite::Database& db, std::string_view root, const std::filesystem::path& path,
                        std::string_view task_id, const std::vector<parser::task::ChecklistItem>& items) {
  if (items.empty()) return {};
  // OR IGNORE turns a clash on item_id, the primary key, into a skipped row rather than an error;
  // the clash is detected through db.changes() below.
  auto stmt = db.cached(
      "INSERT OR IGNORE INTO task_checklist (item_id, task_id, text, done, completed_at, position) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  if (!stmt) return fail(stmt.error());
  // Positions count from 0 in file order, so items A, B, C get 0, 1, 2.
  std::int64_t position = 0;
  for (const auto& item : items) {
    const std::string item_id = uuid::to_string(item.id);
    (*stmt)
        ->bind_text(1, item_id)
        .bind_text(2, task_id)
        .bind_text(3, item.text)
        .bind_int64(4, item.done ? 1 : 0);
    if (item.completed_at) {
      (*stmt)->bind_text(5, timestamp::format_file(*item.completed_at));
    } else {
      (*stmt)->bind_null(5);
    }
    (*stmt)->bind_int64(6, position++);
    if (auto st = (*stmt)->run(); !st) return st;
    // No change means the item id was already taken. Because the task row is written first, a
    // repeat inside the same file is also caught: for items A, B, A the third insert is ignored
    // and the message names this file's own path. Rows written so far stay in place until the
    // caller rolls back.
    if (db.changes() == 0) {
      auto held = checklist_item_held(db, root, path, item_id);
      if (!held) return fail(held.error());
      return fail(std::move(*held));
    }
  }
  return {};
}

Status insert_tags(sqlite::Database& db, std::string_view task_id, const std::vector<std::string>& tags) {
  std::vector<std::string> names;
  // Tags are lowercased and then deduplicated in first-seen order, so "Bug" and "bug" become one
  // "bug". The linear search makes this quadratic in the number of tags.
  for (const std::string& tag : tags) {
    std::string lower = unicode::to_lower(tag);
    if (std::ranges::find(names, lower) == names.end()) names.push_back(std::move(lower));
  }
  if (names.empty()) return {};
  auto tag_stmt = db.cached("INSERT OR IGNORE INTO tags (name) VALUES (?1)");
  if (!tag_stmt) return fail(tag_stmt.error());
  auto link_stmt = db.cached("INSERT OR IGNORE INTO task_tags (task_id, tag) VALUES (?1, ?2)");
  if (!link_stmt) return fail(link_stmt.error());
  // The `tags` row is inserted before the link because task_tags.tag references tags(name). OR
  // IGNORE on the tags insert lets tasks share a tag name.
  for (const std::string& name : names) {
    (*tag_stmt)->bind_text(1, name);
    if (auto st = (*tag_stmt)->run(); !st) return st;
    (*link_stmt)->bind_text(1, task_id).bind_text(2, name);
    if (auto st = (*link_stmt)->run(); !st) return st;
  }
  return {};
}

}  // namespace

std::vector<std::string> wikilink_targets(std::string_view body, std::string_view own_id) {
  std::vector<std::string> targets;
  std::size_t pos = 0;
  // Worked trace: in "[[abc]]" the start is 2, the scan stops at 5, the length is 3, "]]" follows,
  // so "abc" is taken and the search resumes at 7.
  while ((pos = body.find("[[", pos)) != std::string_view::npos) {
    std::size_t start = pos + 2;
    std::size_t end = start;
    while (end < body.size() && end - start < 65 && wikilink_char(body[end])) ++end;
    std::size_t length = end - start;
    // substr at `end` is bounded by the body's size, so a body ending in "[[abc" simply fails the
    // "]]" test.
    if (length >= 1 && length <= 64 && body.substr(end, 2) == "]]") {
      std::string_view target = body.substr(start, length);
      // The task's own id is skipped and a target is kept only the first time it appears, which
      // keeps the wikilinks inserts from repeating a primary key.
      if (target != own_id && std::ranges::find(targets, target) == targets.end()) {
        targets.emplace_back(target);
      }
      pos = end + 2;
    } else {
      // A failed candidate moves the search forward by one character, so an inner "[[" is still
      // found: "[[[x]]" fails at 0 (the '[' stops the scan), then matches "x" from position 1.
      ++pos;
    }
  }
  return targets;
}

namespace {

// The task's rows and its files_meta row, after any earlier rows of its id
// and path are gone.
Status insert_task_rows(sqlite::Database& db, std::string_view project_name, std::string_view root,
                        const std::filesystem::path& path, const std::string& key,
                        const parser::task::TaskFile& task, std::uint64_t size_bytes, std::string_view hash,
                        std::string_view now, std::int64_t mtime_ns) {
  const auto& m = task.metadata;
  const std::string& id = m.id.str();
  // The task row must come first: the child tables reference tasks(id), and the checklist clash
  // message looks up the holder's path in `tasks`.
  if (auto st = insert_task(db, project_name, key, task, hash, now); !st) return st;
  if (auto st = run_pairs(db, "INSERT OR IGNORE INTO task_assignees (task_id, assignee) VALUES (?1, ?2)", id,
                          m.assignees);
      !st) {
    return st;
  }
  if (auto st = insert_checklist(db, root, path, id, m.checklist); !st) return st;
  if (auto st = insert_tags(db, id, m.tags); !st) return st;
  if (auto st = run_pairs(db, "INSERT OR IGNORE INTO dependencies (task_id, depends_on) VALUES (?1, ?2)", id,
                          m.depends_on);
      !st) {
    return st;
  }
  if (auto st = run_pairs(db, "INSERT OR IGNORE INTO wikilinks (src_id, target_id) VALUES (?1, ?2)", id,
                          wikilink_targets(task.body, id));
      !st) {
    return st;
  }
  // The files_meta row comes last, so the file is recorded as indexed only once all its rows have
  // been written.
  return upsert_files_meta(db, path, "task", size_bytes, hash, true, std::nullopt, now, mtime_ns);
}

}  // namespace

// The wikilinks delete has to run before the task row is deleted, because its subquery finds the
// id through that row; reversing the order would leave the links behind.
Status delete_task_row_at(sqlite::Database& db, std::string_view key) {
  // Its links must go too: wikilinks has no cascade.
  if (auto st = sqlite::run_cached(
          db, "DELETE FROM wikilinks WHERE src_id IN (SELECT id FROM tasks WHERE path = ?1)", key);
      !st) {
    return st;
  }
  // The other child rows of the deleted task go through their ON DELETE CASCADE references.
  return sqlite::run_cached(db, "DELETE FROM tasks WHERE path = ?1", key);
}

Status upsert_task_row(sqlite::Database& db, std::string_view project_name, std::string_view root,
                       const std::filesystem::path& path, const parser::task::TaskFile& task,
                       std::uint64_t size_bytes, std::string_view hash, std::string_view now) {
  const std::string& id = task.metadata.id.str();
  const std::string key = path_text(path);
  // Deleting by id covers a task file moved from a.md to b.md that keeps id X. The later delete by
  // path covers b.md being edited to a new id Y, which removes X's row and X's wikilinks.
  if (auto st = sqlite::run_cached(db, "DELETE FROM tasks WHERE id = ?1", id); !st) return st;
  if (auto st = delete_task_row_at(db, key); !st) return st;
  // Rows of this id that no task row holds (the cascade only follows task rows).
  for (const char* sql :
       {"DELETE FROM task_assignees WHERE task_id = ?1", "DELETE FROM task_checklist WHERE task_id = ?1",
        "DELETE FROM task_tags WHERE task_id = ?1", "DELETE FROM dependencies WHERE task_id = ?1",
        "DELETE FROM wikilinks WHERE src_id = ?1"}) {
    if (auto st = sqlite::run_cached(db, sql, id); !st) return st;
  }
  // The mtime is read from disk here, after the deletes.
  return insert_task_rows(db, project_name, root, path, key, task, size_bytes, hash, now,
                          file_mtime_ns_or_now(path));
}

Status insert_new_task_row(sqlite::Database& db, std::string_view project_name, std::string_view root,
                           const std::filesystem::path& path, const parser::task::TaskFile& task,
                           std::uint64_t size_bytes, std::string_view hash, std::string_view now,
                           std::int64_t mtime_ns) {
  // Both tasks.id (PRIMARY KEY) and tasks.path (UNIQUE) must be unused; otherwise insert_task
  // fails on the constraint because nothing was deleted first.
  return insert_task_rows(db, project_name, root, path, path_text(path), task, size_bytes, hash, now,
                          mtime_ns);
}

namespace {

// Deletes the rows of `table` with this id or this path, as the planning
// row writers do before their insert.
Status delete_by_id_and_path(sqlite::Database& db, std::string_view delete_by_id,
                             std::string_view delete_by_path, std::string_view id, const std::string& key) {
  // The id is deleted first and then the path, because a renamed file keeps its id while an edited
  // file may change it.
  if (auto st = sqlite::run_cached(db, delete_by_id, id); !st) return st;
  return sqlite::run_cached(db, delete_by_path, key);
}

}  // namespace

Status upsert_doc_row(sqlite::Database& db, std::string_view project_name, const std::filesystem::path& path,
                      const parser::doc::DocFile& doc, std::uint64_t size_bytes, std::string_view hash,
                      std::string_view now) {
  // `docs` is keyed only by path, so a single delete clears any earlier row.
  const std::string key = path_text(path);
  if (auto st = sqlite::run_cached(db, "DELETE FROM docs WHERE path = ?1", key); !st) return st;
  const auto& meta = doc.metadata;
  // The metadata itself is optional, so both it and its `project` field are checked before the
  // fallback to `project_name`.
  std::string_view project = meta && meta->project ? std::string_view(*meta->project) : project_name;
  std::optional<std::string> created_at;
  // created_at stays nullopt, and so NULL, without metadata or without a time in it; updated_at
  // falls back to `now` instead.
  if (meta && meta->created_at) created_at = timestamp::format_index(*meta->created_at);
  auto stmt = db.cached(
      "INSERT INTO docs (path, project, title, body, created_at, updated_at, content_hash) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  if (!stmt) return fail(stmt.error());
  (*stmt)
      ->bind_text(1, key)
      .bind_text(2, project)
      .bind_optional_text(3, doc.title)
      .bind_text(4, doc.body)
      .bind_optional_text(5, created_at)
      .bind_text(6, index_time_or(meta ? meta->updated_at : std::nullopt, now))
      .bind_text(7, hash);
  if (auto st = (*stmt)->run(); !st) return st;
  return upsert_files_meta(db, path, "doc", size_bytes, hash, true, std::nullopt, now);
}

Status upsert_sprint_row(sqlite::Database& db, const std::filesystem::path& path,
                         const parser::sprint::SprintFile& sprint, std::uint64_t size_bytes,
                         std::string_view hash, std::string_view now) {
  const auto& m = sprint.metadata;
  const std::string key = path_text(path);
  // The milestone and epic writers follow the same order as this sprint writer: delete by id and
  // by path, insert the row, then write files_meta with that file's kind.
  if (auto st = delete_by_id_and_path(db, "DELETE FROM sprints WHERE id = ?1",
                                      "DELETE FROM sprints WHERE path = ?1", m.id.str(), key);
      !st) {
    return st;
  }
  auto stmt = db.cached(
      "INSERT INTO sprints (id, path, name, start_date, end_date, status, created_at, updated_at, "
      "content_hash) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  if (!stmt) return fail(stmt.error());
  (*stmt)
      ->bind_text(1, m.id.str())
      .bind_text(2, key)
      .bind_text(3, m.name)
      .bind_text(4, timestamp::format_date(m.start_date))
      .bind_text(5, timestamp::format_date(m.end_date))
      .bind_optional_text(6, m.status)
      .bind_text(7, index_time_or(m.created_at, now))
      .bind_text(8, index_time_or(m.updated_at, now))
      .bind_text(9, hash);
  if (auto st = (*stmt)->run(); !st) return st;
  return upsert_files_meta(db, path, "sprint", size_bytes, hash, true, std::nullopt, now);
}

Status upsert_milestone_row(sqlite::Database& db, const std::filesystem::path& path,
                            const parser::milestone::MilestoneFile& milestone, std::uint64_t size_bytes,
                            std::string_view hash, std::string_view now) {
  const auto& m = milestone.metadata;
  const std::string key = path_text(path);
  if (auto st = delete_by_id_and_path(db, "DELETE FROM milestones WHERE id = ?1",
                                      "DELETE FROM milestones WHERE path = ?1", m.id.str(), key);
      !st) {
    return st;
  }
  auto stmt = db.cached(
      "INSERT INTO milestones (id, path, name, date, parent_id, project, status, created_at, "
      "updated_at, content_hash) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
  if (!stmt) return fail(stmt.error());
  std::optional<std::string> parent;
  // The parent id is converted to optional text so that a milestone without a parent is stored
  // with parent_id NULL.
  if (m.parent_id) parent = m.parent_id->str();
  (*stmt)
      ->bind_text(1, m.id.str())
      .bind_text(2, key)
      .bind_text(3, m.name)
      .bind_text(4, timestamp::format_date(m.date))
      .bind_optional_text(5, parent)
      .bind_optional_text(6, m.project)
      .bind_optional_text(7, m.status)
      .bind_text(8, index_time_or(m.created_at, now))
      .bind_text(9, index_time_or(m.updated_at, now))
      .bind_text(10, hash);
  if (auto st = (*stmt)->run(); !st) return st;
  return upsert_files_meta(db, path, "milestone", size_bytes, hash, true, std::nullopt, now);
}

Status upsert_epic_row(sqlite::Database& db, const std::filesystem::path& path,
                       const parser::epic::EpicFile& epic, std::uint64_t size_bytes, std::string_view hash,
                       std::string_view now) {
  const auto& m = epic.metadata;
  const std::string key = path_text(path);
  if (auto st = delete_by_id_and_path(db, "DELETE FROM epics WHERE id = ?1",
                                      "DELETE FROM epics WHERE path = ?1", m.id.str(), key);
      !st) {
    return st;
  }
  auto stmt = db.cached(
      "INSERT INTO epics (id, path, name, code, status, color, created_at, updated_at, "
      "content_hash) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  if (!stmt) return fail(stmt.error());
  (*stmt)
      ->bind_text(1, m.id.str())
      .bind_text(2, key)
      .bind_text(3, m.name)
      .bind_optional_text(4, m.code)
      .bind_optional_text(5, m.status)
      .bind_optional_text(6, m.color)
      .bind_text(7, index_time_or(m.created_at, now))
      .bind_text(8, index_time_or(m.updated_at, now))
      .bind_text(9, hash);
  if (auto st = (*stmt)->run(); !st) return st;
  return upsert_files_meta(db, path, "epic", size_bytes, hash, true, std::nullopt, now);
}

}  // namespace vostrel::index::indexer
