#include "test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <stdexcept>

namespace vostrel::index::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vostrel-index-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // Canonical, as the project root always is when the index is opened.
  path_ = std::filesystem::canonical(pattern);
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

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

}  // namespace vostrel::index::testing
