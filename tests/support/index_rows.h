// Header-only helpers that fill a fresh in-memory index database with rows
// written by plain SQL, for tests of the modules that read the index.
// Include only from test programs that link the index module.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "index/schema.h"
#include "index/sqlite.h"

namespace vostrel::test {

// An in-memory database with the full index schema.
inline index::sqlite::Database fresh_index() {
  // ":memory:" gives each call its own empty database, and open_migrated applies the full schema
  // to it. ASSERT_* cannot be used in a function that returns a value, so a failure is recorded
  // and the process aborts.
  auto db = index::schema::open_migrated(":memory:");
  if (!db) {
    ADD_FAILURE() << db.error().message();
    std::abort();
  }
  return std::move(*db);
}

// Records a non-fatal failure with the statement's error and lets the test continue.
inline void run_or_fail(index::sqlite::Statement& st) {
  if (auto s = st.run(); !s) ADD_FAILURE() << s.error().message();
}

// Appends the SQL text to the message so the failing statement can be identified.
inline void exec_or_fail(index::sqlite::Database& db, std::string_view sql) {
  if (auto s = db.exec(sql); !s) ADD_FAILURE() << s.error().message() << " in " << sql;
}

// Every field except id has a usable default, and optional fields bind NULL when empty. An id left
// empty gives a row with id "" and path "/p/tasks/.md".
struct TaskRow {
  std::string id{};
  std::string title = "A task";
  std::string body{};
  std::string project = "Demo";
  std::string status = "todo";
  std::string priority = "medium";
  std::optional<std::string> due{};
  std::string created_at = "2025-01-01T00:00:00+00:00";
  std::string updated_at = "2025-01-01T00:00:00+00:00";
  std::optional<std::string> order_key{};
  std::optional<std::string> extra_json{};
  std::optional<std::string> description{};
  std::optional<std::string> parent_id{};
  std::optional<std::int64_t> story_points{};
  std::optional<std::string> start_date{};
  std::optional<std::string> estimated_completion{};
  std::optional<std::string> completed_at{};
  std::optional<std::string> sprint{};
  std::optional<std::string> epic{};
  std::vector<std::string> tags{};  // stored as given (the indexer lower-cases)
  std::vector<std::string> assignees{};
  std::vector<std::string> depends_on{};
  std::vector<std::string> wikilinks{};
  std::vector<bool> checklist{};  // one item per entry, done or not
};

// Inserts the task row and its child rows; the path is "/p/tasks/<id>.md".
inline void insert_task(index::sqlite::Database& db, const TaskRow& t) {
  // 21 numbered parameters, bound in the same order below. content_hash is always the constant
  // "hash".
  auto st = db.prepare(
      "INSERT INTO tasks (id, path, project, title, body, status, priority, due, created_at, "
      "updated_at, content_hash, order_key, extra_json, description, parent_id, story_points, "
      "start_date, estimated_completion, completed_at, sprint, epic) VALUES (?1, ?2, ?3, ?4, ?5, "
      "?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21)");
  // In this void function a failed ASSERT returns at once, so no child rows are inserted.
  ASSERT_TRUE(st) << st.error().message();
  st->bind_text(1, t.id)
      .bind_text(2, "/p/tasks/" + t.id + ".md")
      .bind_text(3, t.project)
      .bind_text(4, t.title)
      .bind_text(5, t.body)
      .bind_text(6, t.status)
      .bind_text(7, t.priority)
      .bind_optional_text(8, t.due)
      .bind_text(9, t.created_at)
      .bind_text(10, t.updated_at)
      .bind_text(11, "hash")
      .bind_optional_text(12, t.order_key)
      .bind_optional_text(13, t.extra_json)
      .bind_optional_text(14, t.description)
      .bind_optional_text(15, t.parent_id)
      .bind_optional_int64(16, t.story_points)
      .bind_optional_text(17, t.start_date)
      .bind_optional_text(18, t.estimated_completion)
      .bind_optional_text(19, t.completed_at)
      .bind_optional_text(20, t.sprint)
      .bind_optional_text(21, t.epic);
  run_or_fail(*st);
  // Prepares one statement per value, binding the task id as ?1 and the value as ?2. An empty
  // vector inserts nothing.
  auto pair_insert = [&](std::string_view sql, const std::vector<std::string>& values) {
    for (const std::string& v : values) {
      auto ins = db.prepare(sql);
      ASSERT_TRUE(ins) << ins.error().message();
      ins->bind_text(1, t.id).bind_text(2, v);
      run_or_fail(*ins);
    }
  };
  // Each tag is inserted into tags before the task_tags links. OR IGNORE lets a tag already
  // present, for example from an earlier task, be listed again.
  for (const std::string& tag : t.tags) {
    auto ins = db.prepare("INSERT OR IGNORE INTO tags (name) VALUES (?1)");
    ASSERT_TRUE(ins);
    ins->bind_text(1, tag);
    run_or_fail(*ins);
  }
  pair_insert("INSERT INTO task_tags (task_id, tag) VALUES (?1, ?2)", t.tags);
  pair_insert("INSERT INTO task_assignees (task_id, assignee) VALUES (?1, ?2)", t.assignees);
  pair_insert("INSERT INTO dependencies (task_id, depends_on) VALUES (?1, ?2)", t.depends_on);
  pair_insert("INSERT INTO wikilinks (src_id, target_id) VALUES (?1, ?2)", t.wikilinks);
  // Items get ids "<id>-item-<i>", the fixed text 'item', done 1 or 0, and position i from 0. For
  // task "T-1" with {true, false} this gives T-1-item-0 (done 1, position 0) and T-1-item-1 (done
  // 0, position 1).
  for (std::size_t i = 0; i < t.checklist.size(); ++i) {
    auto ins = db.prepare(
        "INSERT INTO task_checklist (item_id, task_id, text, done, position) VALUES (?1, ?2, "
        "'item', ?3, ?4)");
    ASSERT_TRUE(ins);
    ins->bind_text(1, t.id + "-item-" + std::to_string(i))
        .bind_text(2, t.id)
        .bind_int64(3, t.checklist[i] ? 1 : 0)
        .bind_int64(4, static_cast<std::int64_t>(i));
    run_or_fail(*ins);
  }
}

// The path is stored exactly as given, with no prefix added. title and created_at are NULL when
// absent.
struct DocRow {
  std::string path{};
  std::optional<std::string> title{};
  std::string body{};
  std::string project = "Demo";
  std::optional<std::string> created_at{};
  std::string updated_at = "2025-01-01T00:00:00+00:00";
};

// Inserts one docs row with the fixed content_hash 'hash'. Nothing is linked to it.
inline void insert_doc(index::sqlite::Database& db, const DocRow& d) {
  auto st = db.prepare(
      "INSERT INTO docs (path, project, title, body, created_at, updated_at, content_hash) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'hash')");
  ASSERT_TRUE(st) << st.error().message();
  st->bind_text(1, d.path)
      .bind_text(2, d.project)
      .bind_optional_text(3, d.title)
      .bind_text(4, d.body)
      .bind_optional_text(5, d.created_at)
      .bind_text(6, d.updated_at);
  run_or_fail(*st);
}

// Only id and name are required; the other four columns are NULL when absent.
struct EpicRow {
  std::string id{};
  std::string name{};
  std::optional<std::string> status{};
  std::optional<std::string> color{};
  std::optional<std::string> created_at{};
  std::optional<std::string> updated_at{};
};

// The path is "/p/epics/<id>.md".
inline void insert_epic(index::sqlite::Database& db, const EpicRow& e) {
  // The path is built from the id, as in insert_task, and content_hash is the fixed 'hash'.
  auto st = db.prepare(
      "INSERT INTO epics (id, path, name, status, color, created_at, updated_at, content_hash) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'hash')");
  ASSERT_TRUE(st) << st.error().message();
  st->bind_text(1, e.id)
      .bind_text(2, "/p/epics/" + e.id + ".md")
      .bind_text(3, e.name)
      .bind_optional_text(4, e.status)
      .bind_optional_text(5, e.color)
      .bind_optional_text(6, e.created_at)
      .bind_optional_text(7, e.updated_at);
  run_or_fail(*st);
}

}  // namespace vostrel::test
