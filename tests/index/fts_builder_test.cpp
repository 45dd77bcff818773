#include "index/fts_builder.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace vostrel::index::indexer {
namespace {

using testing::query_int;
using testing::query_rows;

constexpr const char* kCreate =
    "CREATE VIRTUAL TABLE notes_fts USING fts5(title, body, content='notes', content_rowid='rowid')";

std::unique_ptr<FtsBuilder> start_builder() {
  auto builder = FtsBuilder::start("notes_fts", kCreate);
  EXPECT_TRUE(builder.has_value()) << builder.error().message();
  return builder ? std::move(*builder) : nullptr;
}

// `count` rows from rowid `first` on, each with a body of `body_bytes` bytes.
std::vector<FullTextRow> rows_from(std::int64_t first, int count, std::size_t body_bytes = 8) {
  std::vector<FullTextRow> rows;
  for (int i = 0; i < count; ++i) {
    rows.push_back({first + i, "title " + std::to_string(first + i), std::string(body_bytes, 'a')});
  }
  return rows;
}

// A database holding the content table `notes` and the full-text table over it.
sqlite::Database target_database() {
  auto db = sqlite::Database::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  EXPECT_TRUE(db.has_value());
  EXPECT_TRUE(db->exec("CREATE TABLE notes (title TEXT, body TEXT)").has_value());
  EXPECT_TRUE(db->exec(kCreate).has_value());
  return std::move(*db);
}

// Far more text than the builder lets wait goes through it, and the copy is
// the index SQLite builds from the same rows.
TEST(FtsBuilder, IndexesEveryRowHandedOverAsTheTableItselfWould) {
  auto builder = start_builder();
  ASSERT_NE(builder, nullptr);
  std::vector<FullTextRow> all;
  for (int batch = 0; batch < 80; ++batch) {
    auto rows = rows_from(batch * 4 + 1, 4, 256 << 10);
    all.insert(all.end(), rows.begin(), rows.end());
    builder->add(std::move(rows));
  }
  ASSERT_TRUE(builder->finish().has_value());
  sqlite::Database target = target_database();
  ASSERT_TRUE(builder->copy_into(target).has_value());
  const std::string tables =
      "SELECT id, hex(block) FROM notes_fts_data UNION ALL SELECT id, hex(sz) FROM notes_fts_docsize";
  const std::string copied = query_rows(target, tables);
  EXPECT_EQ(query_int(target, "SELECT COUNT(*) FROM notes_fts_docsize"), 320);

  auto insert = target.prepare("INSERT INTO notes (rowid, title, body) VALUES (?1, ?2, ?3)");
  ASSERT_TRUE(insert.has_value());
  for (const FullTextRow& row : all) {
    insert->bind_int64(1, row.rowid).bind_text(2, row.title).bind_text(3, row.body);
    ASSERT_TRUE(insert->run().has_value());
  }
  ASSERT_TRUE(
      target.exec("INSERT INTO notes_fts(notes_fts, rank) VALUES ('integrity-check', 1)").has_value());
  ASSERT_TRUE(target.exec("INSERT INTO notes_fts(notes_fts) VALUES ('rebuild')").has_value());
  EXPECT_EQ(copied, query_rows(target, tables));
}

// A row that cannot be indexed ends the thread; what is handed over after it
// is dropped at once, however much, and `finish` reports the failure.
TEST(FtsBuilder, AFailedRowIsReportedAndLaterRowsAreDropped) {
  // A plain table whose check refuses one body stands in for a failing index.
  auto builder = FtsBuilder::start("notes_fts", "CREATE TABLE notes_fts (title, body CHECK (body != 'bad'))");
  ASSERT_TRUE(builder.has_value()) << builder.error().message();
  (*builder)->add(rows_from(1, 2));
  (*builder)->add({{3, "title", "bad"}});
  for (int batch = 0; batch < 20; ++batch) (*builder)->add(rows_from(10 + batch, 1, 4 << 20));
  auto finished = (*builder)->finish();
  ASSERT_FALSE(finished.has_value());
  EXPECT_EQ(finished.error().message(), "index error: CHECK constraint failed: body != 'bad'");
}

// A builder given up before `finish` (the rebuild failed) stops its thread
// with rows still waiting.
TEST(FtsBuilder, AGivenUpBuilderStopsWithRowsWaiting) {
  auto builder = start_builder();
  ASSERT_NE(builder, nullptr);
  for (int batch = 0; batch < 6; ++batch) builder->add(rows_from(batch * 100 + 1, 100, 1 << 10));
  builder.reset();
  SUCCEED();
}

TEST(FtsBuilder, AStatementThatMakesNoFullTextTableIsRefused) {
  auto builder = FtsBuilder::start("notes_fts", "CREATE VIRTUAL TABLE notes_fts USING nothing_known()");
  ASSERT_FALSE(builder.has_value());
  EXPECT_EQ(builder.error().message(), "index error: no such module: nothing_known");
}

}  // namespace
}  // namespace vostrel::index::indexer
