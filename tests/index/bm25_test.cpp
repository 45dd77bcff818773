#include "index/bm25.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "index/fts_matches.h"
#include "support/index_rows.h"
#include "test_support.h"

namespace vostrel::index::bm25 {
namespace {

// Every match's bm25_sized value, by rowid, is bm25's own, bit for bit, for
// single words, several words, phrases, OR and NOT, words in more than half
// the rows (bm25's floor), and rows of many sizes, titles included.
TEST(Bm25Sized, EqualsBm25ForEveryMatch) {
  sqlite::Database db = test::fresh_index();
  ASSERT_TRUE(db.exec("BEGIN"));
  for (int i = 0; i < 400; ++i) {
    std::string body = "common";
    for (int w = 0; w < i % 37; ++w) body += w % 5 == 0 ? " alpha" : " filler" + std::to_string(w % 9);
    if (i % 3 == 0) body += " beta gamma";
    if (i % 7 == 0) body += " gamma beta";
    // Sizes past one varint byte, so the size record's counts take two.
    for (int w = 0; i % 50 == 0 && w < 200; ++w) body += " pad" + std::to_string(w);
    test::insert_task(
        db, {.id = "T-" + std::to_string(i), .title = i % 4 == 0 ? "Alpha title" : "Task", .body = body});
  }
  ASSERT_TRUE(db.exec("COMMIT"));

  for (std::string match : {"alpha", "common", "beta gamma", "\"beta gamma\"", "alpha OR beta",
                            "common NOT alpha", "pad150", "alpha common beta", "title"}) {
    auto st = db.prepare(
        "SELECT f.rowid, bm25(tasks_fts), bm25_sized(tasks_fts, d.sz) FROM tasks_fts f JOIN "
        "tasks_fts_docsize d ON d.id = f.rowid WHERE tasks_fts MATCH ?1");
    ASSERT_TRUE(st) << st.error().message();
    st->bind_text(1, match);
    int rows = 0;
    while (true) {
      auto row = st->step();
      ASSERT_TRUE(row) << row.error().message();
      if (!*row) break;
      ++rows;
      // Bit for bit: ties between rows must fall exactly as bm25's do.
      EXPECT_EQ(st->column_double(1), st->column_double(2)) << match << " row " << st->column_int64(0);
    }
    EXPECT_GT(rows, 0) << match;
  }
}

TEST(Bm25Sized, ASizeRecordThatDoesNotFitTheColumnsIsAnError) {
  sqlite::Database db = test::fresh_index();
  test::insert_task(db, {.id = "T-1", .body = "alpha"});
  for (std::string record : {"x''", "x'01'", "x'010101'", "x'81'", "x'8181818181'"}) {
    auto st = db.prepare("SELECT bm25_sized(tasks_fts, " + record +
                         ") FROM tasks_fts WHERE tasks_fts MATCH 'alpha'");
    ASSERT_TRUE(st) << st.error().message();
    EXPECT_FALSE(st->step()) << record;
  }
  auto wrong_arguments =
      db.prepare("SELECT bm25_sized(tasks_fts) FROM tasks_fts WHERE tasks_fts MATCH 'alpha'");
  ASSERT_TRUE(wrong_arguments);
  EXPECT_FALSE(wrong_arguments->step());
}

// Counting a row's matches costs work in proportion to them, counted
// against the limit in force: a small limit stops the ranking of a row
// holding a word 200,000 times, and the same call with room answers.
TEST(Bm25Sized, CountsTheMatchesItVisitsAgainstTheWorkLimit) {
  sqlite::Database db = test::fresh_index();
  std::string body = "alpha";
  for (int i = 1; i < 200'000; ++i) body += " alpha";
  test::insert_task(db, {.id = "T-1", .body = body});
  const std::string sql =
      "SELECT bm25_sized(tasks_fts, d.sz) FROM tasks_fts f JOIN tasks_fts_docsize d ON d.id = f.rowid "
      "WHERE tasks_fts MATCH 'alpha'";
  const testing::LimitedRow stopped = testing::first_row_within(db, sql, 10);
  EXPECT_NE(stopped.error.find("interrupted"), std::string::npos) << stopped.error;
  const testing::LimitedRow answered = testing::first_row_within(db, sql, 1'000);
  ASSERT_TRUE(answered.text) << answered.error;
  EXPECT_GE(answered.ticks, 200'000 / fts_matches::kMatchesPerTick);
}

}  // namespace
}  // namespace vostrel::index::bm25
