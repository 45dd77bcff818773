/*
 * Implements the index test helpers over the sqlite wrapper. Each query helper prepares and steps
 * one statement, and on failure records a non-fatal test failure and returns a marker value
 * instead, so the calling test can still compare what it got. first_row_within runs one statement
 * under a work limit and reports the ticks it used. The rest build project values, task front
 * matter and file times.
 */
#include "test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace vostrel::index::testing {

std::int64_t query_int(sqlite::Database& db, const std::string& sql) {
  auto stmt = db.prepare(sql);
  EXPECT_TRUE(stmt.has_value()) << sql << ": " << stmt.error().message();
  if (!stmt) return -1;
  auto row = stmt->step();
  EXPECT_TRUE(row.has_value() && *row) << sql;
  if (!row || !*row) return -1;
  return stmt->column_int64(0);
}

std::string query_text(sqlite::Database& db, const std::string& sql) {
  auto stmt = db.prepare(sql);
  EXPECT_TRUE(stmt.has_value()) << sql << ": " << stmt.error().message();
  if (!stmt) return "<error>";
  auto row = stmt->step();
  EXPECT_TRUE(row.has_value()) << sql;
  if (!row || !*row) return "<none>";
  return stmt->column_optional_text(0).value_or("<null>");
}

LimitedRow first_row_within(sqlite::Database& db, const std::string& sql, std::uint64_t budget) {
  sqlite::WorkLimit limit(db, budget);
  LimitedRow out;
  auto stmt = db.prepare(sql);
  EXPECT_TRUE(stmt.has_value()) << sql << ": " << stmt.error().message();
  if (stmt) {
    auto row = stmt->step();
    // A step error, such as running out of budget, is handed back in out.error and not recorded as
    // a failure.
    if (!row) {
      out.error = row.error().message();
    } else {
      EXPECT_TRUE(*row) << sql;
      if (*row) out.text = stmt->column_text(0);
    }
  }
  // Read while the limit still lives, before it is destroyed on return.
  out.ticks = limit.used();
  return out;
}

std::string query_rows(sqlite::Database& db, const std::string& sql) {
  auto stmt = db.prepare(sql);
  EXPECT_TRUE(stmt.has_value()) << sql << ": " << stmt.error().message();
  if (!stmt) return "<error>";
  std::string out;
  while (true) {
    auto row = stmt->step();
    EXPECT_TRUE(row.has_value()) << sql;
    if (!row || !*row) break;
    if (!out.empty()) out += "\n";
    // Columns are joined with "|": a row ("a", NULL) gives "a|<null>".
    for (int i = 0; i < stmt->column_count(); ++i) {
      if (i > 0) out += "|";
      out += stmt->column_optional_text(i).value_or("<null>");
    }
  }
  return out;
}

project::Project make_project(const std::filesystem::path& root, const std::string& name) {
  project::Project project;
  project.root = root;
  project.record.name = name;
  return project;
}

std::string task_text(const std::string& id, const std::string& title, const std::string& more,
                      const std::string& body) {
  return "---\nid: " + id + "\ntitle: " + title + "\n" + more + "---\n" + body;
}

void set_mtime(const std::filesystem::path& path, std::int64_t seconds) {
  // The access time comes first and the modification time second; flags 0 follow a symbolic link.
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

}  // namespace vostrel::index::testing
