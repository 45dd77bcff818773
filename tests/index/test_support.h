// Helpers shared by the index tests: a temporary folder and small queries.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "index/sqlite.h"
#include "project/project.h"

namespace vostrel::index::testing {

// A fresh folder under the system temp folder, removed with its contents when
// the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Writes `text` to `path`, creating missing parent folders.
void write_file(const std::filesystem::path& path, const std::string& text);

// The single integer value of `sql` (test failure when it fails).
std::int64_t query_int(sqlite::Database& db, const std::string& sql);

// The single text value of `sql`; "<null>" for NULL, "<none>" without a row.
std::string query_text(sqlite::Database& db, const std::string& sql);

// Every row of `sql`, columns joined with "|", rows with "\n" (NULL as "<null>").
std::string query_rows(sqlite::Database& db, const std::string& sql);

// An opened project at `root` named `name` (no files are written).
project::Project make_project(const std::filesystem::path& root, const std::string& name);

// A task file text: front matter "id", "title" and `more` (YAML lines, each
// ending in a line break), then `body`.
std::string task_text(const std::string& id, const std::string& title, const std::string& more = "",
                      const std::string& body = "");

}  // namespace vostrel::index::testing
