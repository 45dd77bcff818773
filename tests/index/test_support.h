// Helpers shared by the index tests: small queries, task texts and a fixture
// with an opened index (plus the shared temporary folder and file writer).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "index/indexer.h"
#include "index/sqlite.h"
#include "project/project.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace vostrel::index::testing {

using vostrel::test::TempDir;
using vostrel::test::write_file;

// The single integer value of `sql` (test failure when it fails).
std::int64_t query_int(sqlite::Database& db, const std::string& sql);

// The single text value of `sql`; "<null>" for NULL, "<none>" without a row.
std::string query_text(sqlite::Database& db, const std::string& sql);

// Every row of `sql`, columns joined with "|", rows with "\n" (NULL as "<null>").
std::string query_rows(sqlite::Database& db, const std::string& sql);

// What the first row of a statement gave under a work limit: its first
// column as text, or the statement's error, and the ticks counted.
struct LimitedRow {
  std::optional<std::string> text;
  std::string error;
  std::uint64_t ticks = 0;
};

// Runs `sql` to its first row with the connection limited to `budget` ticks
// (test failure when it gives no row or cannot be compiled).
LimitedRow first_row_within(sqlite::Database& db, const std::string& sql, std::uint64_t budget);

// An opened project at `root` named `name` (no files are written).
project::Project make_project(const std::filesystem::path& root, const std::string& name);

// A task file text: front matter "id", "title" and `more` (YAML lines, each
// ending in a line break), then `body`.
std::string task_text(const std::string& id, const std::string& title, const std::string& more = "",
                      const std::string& body = "");

// Sets the modification (and access) time of `path` to `seconds` after the
// epoch (test failure when it cannot).
void set_mtime(const std::filesystem::path& path, std::int64_t seconds);

// A fresh folder holding project "Demo" (no files written) with its index
// opened there, and small queries on that index.
class IndexFixture : public ::testing::Test {
 protected:
  IndexFixture() : project_(make_project(dir_.path(), "Demo")) {}

  void SetUp() override {
    auto opened = indexer::Indexer::open(dir_.path());
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    indexer_.emplace(std::move(*opened));
  }

  // query_int / query_text / query_rows on the index.
  std::int64_t count(const std::string& sql) {
    auto conn = indexer_->lock();
    return query_int(conn->db(), sql);
  }
  std::string text(const std::string& sql) {
    auto conn = indexer_->lock();
    return query_text(conn->db(), sql);
  }
  std::string rows(const std::string& sql) {
    auto conn = indexer_->lock();
    return query_rows(conn->db(), sql);
  }

  // The path of `relative` inside the project folder.
  std::filesystem::path file(const std::string& relative) { return dir_.path() / relative; }

  TempDir dir_;
  project::Project project_;
  std::optional<indexer::Indexer> indexer_;
};

}  // namespace vostrel::index::testing
