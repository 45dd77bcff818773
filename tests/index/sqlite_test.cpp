/*
 * Tests the SQLite wrapper: binding and reading values, quoting names, error messages, Transaction
 * and Savepoint scopes, the connection's statement cache and its size bound, WorkLimit's tick
 * budget, and count_rows. memory() gives each test a fresh in-memory connection holding an empty
 * table t(a, b). Tests that need a second connection share a file in a temporary directory in WAL
 * mode, so a reader and a writer can work side by side. Failures are checked by exact message: the
 * wrapper's "index error: " prefix followed by SQLite's own text.
 */
#include "index/sqlite.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "test_support.h"

namespace vostrel::index::sqlite {
namespace {

using testing::query_int;
using testing::query_rows;

// Fresh in-memory connection with an untyped two-column table t, so any value type can be stored
// and read back.
Database memory() {
  auto db = Database::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  EXPECT_TRUE(db.has_value());
  EXPECT_TRUE(db->exec("CREATE TABLE t (a, b)").has_value());
  return std::move(*db);
}

TEST(Sqlite, BoundValuesRoundTripAndAreNeverSpliced) {
  Database db = memory();
  auto insert = db.prepare("INSERT INTO t VALUES (?1, ?2)");
  ASSERT_TRUE(insert.has_value());
  const std::vector<std::uint8_t> blob{0, 1, 255};
  // Bind calls return the statement, so they chain. The quoted DROP text is stored as a value
  // because it is bound, never pasted into the SQL.
  insert->bind_text(1, "x'); DROP TABLE t; --").bind_int64(2, -5);
  ASSERT_TRUE(insert->run().has_value());
  // The unsigned maximum does not fit SQLite's signed 64-bit integer; read back through
  // column_int64, it comes out as the int64 maximum.
  insert->bind_uint64(1, std::numeric_limits<std::uint64_t>::max()).bind_double(2, 1.5);
  ASSERT_TRUE(insert->run().has_value());
  // An empty blob is bound as a zero-length blob, as the typeof check shows.
  insert->bind_blob(1, blob).bind_blob(2, {});
  ASSERT_TRUE(insert->run().has_value());
  // An empty optional binds NULL, and a filled one binds its value.
  insert->bind_optional_text(1, std::nullopt).bind_optional_int64(2, 7);
  ASSERT_TRUE(insert->run().has_value());

  auto select = db.prepare("SELECT a, b, typeof(a), typeof(b) FROM t ORDER BY rowid");
  ASSERT_TRUE(select.has_value());
  ASSERT_TRUE(*select->step());
  EXPECT_EQ(select->column_text(0), "x'); DROP TABLE t; --");
  EXPECT_EQ(select->column_int64(1), -5);
  ASSERT_TRUE(*select->step());
  EXPECT_EQ(select->column_int64(0), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(select->column_double(1), 1.5);
  ASSERT_TRUE(*select->step());
  EXPECT_EQ(select->column_blob(0), blob);
  EXPECT_EQ(select->column_text(3), "blob");  // an empty blob is not NULL
  ASSERT_TRUE(*select->step());
  EXPECT_FALSE(select->column_optional_text(0).has_value());
  EXPECT_EQ(select->column_optional_int64(1), 7);
  // step answers false once no row is left.
  EXPECT_FALSE(*select->step());
}

// A quoted name names exactly the table it spells, quotes and all.
TEST(Sqlite, AQuotedNameNamesExactlyItsTable) {
  EXPECT_EQ(quoted_name("tasks_fts"), "\"tasks_fts\"");
  // An embedded double quote is doubled inside the surrounding quotes, so the name cannot end
  // early.
  EXPECT_EQ(quoted_name("a\"b"), "\"a\"\"b\"");
  Database db = memory();
  const std::string odd = "t\"; DROP TABLE t; --";
  ASSERT_TRUE(db.exec("CREATE TABLE " + quoted_name(odd) + " (c)").has_value());
  ASSERT_TRUE(db.exec("INSERT INTO " + quoted_name(odd) + " VALUES (1)").has_value());
  // Only t and the oddly named table exist, so the DROP inside the name never ran.
  EXPECT_EQ(query_rows(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"), "t\n" + odd);
}

TEST(Sqlite, ErrorsCarrySqlitesOwnMessage) {
  Database db = memory();
  auto bad = db.prepare("SELEC 1");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "index error: near \"SELEC\": syntax error");
  auto stmt = db.prepare("SELECT ?1");
  ASSERT_TRUE(stmt.has_value());
  // Binding a parameter that does not exist is not reported by the bind call; the error surfaces
  // at the next step.
  stmt->bind_int64(5, 1);  // no such parameter: reported by step
  auto row = stmt->step();
  ASSERT_FALSE(row.has_value());
  EXPECT_EQ(row.error().message(), "index error: column index out of range");
  // reset clears that error, and the statement then steps normally.
  stmt->reset();
  EXPECT_TRUE(stmt->step().has_value());
}

TEST(Sqlite, TransactionRollsBackUnlessCommitted) {
  Database db = memory();
  {
    // Dropping the transaction without commit rolls its insert back and leaves no transaction
    // open.
    auto tx = Transaction::begin_immediate(db);
    ASSERT_TRUE(tx.has_value());
    ASSERT_TRUE(db.exec("INSERT INTO t VALUES (1, 1)").has_value());
  }
  EXPECT_FALSE(db.in_transaction());
  EXPECT_EQ(query_int(db, "SELECT COUNT(*) FROM t"), 0);
  auto tx = Transaction::begin_immediate(db);
  ASSERT_TRUE(db.exec("INSERT INTO t VALUES (1, 1)").has_value());
  ASSERT_TRUE(tx->commit().has_value());
  EXPECT_EQ(query_int(db, "SELECT COUNT(*) FROM t"), 1);
}

// A group of reads sees one state of the database: a write committed by
// another connection in between shows only after the group ends.
TEST(Sqlite, DeferredTransactionSeesOneState) {
  test::TempDir dir;
  const std::string path = (dir.path() / "db.sqlite").string();
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  auto reader = Database::open(path, flags);
  ASSERT_TRUE(reader.has_value());
  // WAL lets the reader keep its snapshot while the writer commits.
  ASSERT_TRUE(reader->exec("PRAGMA journal_mode = WAL; CREATE TABLE t (a, b)").has_value());
  auto writer = Database::open(path, flags);
  ASSERT_TRUE(writer.has_value());
  {
    auto tx = Transaction::begin_deferred(*reader);
    ASSERT_TRUE(tx.has_value());
    // This first read fixes the deferred transaction's snapshot. The writer's insert stays
    // invisible to the reader until commit.
    EXPECT_EQ(query_int(*reader, "SELECT COUNT(*) FROM t"), 0);
    ASSERT_TRUE(writer->exec("INSERT INTO t VALUES (1, 1)").has_value());
    EXPECT_EQ(query_int(*reader, "SELECT COUNT(*) FROM t"), 0);
    ASSERT_TRUE(tx->commit().has_value());
  }
  EXPECT_FALSE(reader->in_transaction());
  EXPECT_EQ(query_int(*reader, "SELECT COUNT(*) FROM t"), 1);
  {
    // Dropping a deferred transaction also ends it, even when nothing was read.
    auto dropped = Transaction::begin_deferred(*reader);
    ASSERT_TRUE(dropped.has_value());
    EXPECT_TRUE(reader->in_transaction());
  }
  EXPECT_FALSE(reader->in_transaction());
}

TEST(Sqlite, SavepointUndoesOnlyItsOwnWork) {
  Database db = memory();
  auto tx = Transaction::begin_immediate(db);
  ASSERT_TRUE(db.exec("INSERT INTO t VALUES ('outer', 0)").has_value());
  {
    // Savepoints nest inside the transaction. The inner one is dropped, undoing 'dropped', while
    // release keeps 'kept' as part of the outer transaction.
    auto kept = Savepoint::begin(db);
    ASSERT_TRUE(db.exec("INSERT INTO t VALUES ('kept', 0)").has_value());
    {
      auto dropped = Savepoint::begin(db);
      ASSERT_TRUE(db.exec("INSERT INTO t VALUES ('dropped', 0)").has_value());
    }
    ASSERT_TRUE(kept->release().has_value());
  }
  EXPECT_TRUE(db.in_transaction());
  ASSERT_TRUE(tx->commit().has_value());
  EXPECT_EQ(query_rows(db, "SELECT a FROM t ORDER BY rowid"), "outer\nkept");
}

TEST(Sqlite, CachedStatementsAreResetAndSafeWhenNested) {
  Database db = memory();
  ASSERT_TRUE(db.exec("INSERT INTO t VALUES (1, 'a'), (2, 'b')").has_value());
  const char* sql = "SELECT b FROM t WHERE a >= ?1 ORDER BY a";
  {
    auto outer = db.cached(sql);
    ASSERT_TRUE(outer.has_value());
    (*outer)->bind_int64(1, 1);
    ASSERT_TRUE(*(*outer)->step());
    // The same SQL text requested while the first statement is still held yields a separate
    // statement, so the outer statement's row stays 'a'.
    auto inner = db.cached(sql);  // same text while the first is in use
    ASSERT_TRUE(inner.has_value());
    (*inner)->bind_int64(1, 2);
    ASSERT_TRUE(*(*inner)->step());
    EXPECT_EQ((*inner)->column_text(0), "b");
    EXPECT_EQ((*outer)->column_text(0), "a");
  }
  // When a handle goes out of scope its statement returns to the cache, reset and with its
  // bindings cleared.
  auto again = db.cached(sql);
  ASSERT_TRUE(again.has_value());
  (*again)->bind_int64(1, 0);  // bindings were cleared, then rebound
  ASSERT_TRUE(*(*again)->step());
  EXPECT_EQ((*again)->column_text(0), "a");
}

// The SQL texts of the statements the connection holds compiled.
std::vector<std::string> live_statements(Database& db) {
  // sqlite3_next_stmt walks every statement the connection has prepared, cached or not.
  std::vector<std::string> texts;
  for (sqlite3_stmt* st = sqlite3_next_stmt(db.handle(), nullptr); st != nullptr;
       st = sqlite3_next_stmt(db.handle(), st)) {
    texts.emplace_back(sqlite3_sql(st));
  }
  return texts;
}

bool holds(const std::vector<std::string>& texts, const std::string& sql) {
  return std::find(texts.begin(), texts.end(), sql) != texts.end();
}

// Statement texts that change with every call (a search's ever-new filter
// mix) must not pile up: the connection keeps at most kStatementCacheLimit,
// drops the least recently used first, and never one a caller still holds.
TEST(Sqlite, StatementCacheKeepsItsBoundAndNeverDropsAHeldStatement) {
  Database db = memory();
  ASSERT_TRUE(db.exec("INSERT INTO t VALUES (1, 'a'), (2, 'b')").has_value());
  const std::string held_sql = "SELECT b FROM t WHERE a = ?1";
  const std::string frequent_sql = "SELECT count(*) FROM t";
  auto held = db.cached(held_sql);
  ASSERT_TRUE(held.has_value());
  // 3 × limit distinct texts are interleaved with one frequent text. The frequent one stays
  // recently used and survives, the oldest distinct ones are dropped, and the held statement stays
  // despite being the least recently used.
  for (std::size_t i = 0; i < 3 * kStatementCacheLimit; ++i) {
    auto distinct = db.cached("SELECT " + std::to_string(i));
    ASSERT_TRUE(distinct.has_value());
    ASSERT_TRUE(*(*distinct)->step());
    ASSERT_EQ((*distinct)->column_int64(0), static_cast<std::int64_t>(i));
    auto frequent = db.cached(frequent_sql);
    ASSERT_TRUE(frequent.has_value());
    ASSERT_TRUE(*(*frequent)->step());
    ASSERT_EQ((*frequent)->column_int64(0), 2);
  }
  const std::vector<std::string> kept = live_statements(db);
  // The count equals the limit with the held statement included, so it counts toward the bound.
  EXPECT_EQ(kept.size(), kStatementCacheLimit);
  EXPECT_TRUE(holds(kept, frequent_sql));
  EXPECT_TRUE(holds(kept, "SELECT " + std::to_string(3 * kStatementCacheLimit - 1)));
  EXPECT_FALSE(holds(kept, "SELECT 0"));
  EXPECT_TRUE(holds(kept, held_sql));

  (*held)->bind_int64(1, 2);
  ASSERT_TRUE(*(*held)->step());
  EXPECT_EQ((*held)->column_text(0), "b");
}

// A limit stops the statement that passes its budget of ticks, counts the
// work charged from outside, and leaves the connection unlimited once it goes.
TEST(Sqlite, WorkLimitStopsStatementsPastItsBudgetUntilItGoes) {
  Database db = memory();
  const std::string long_count =
      "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 100000) "
      "SELECT count(*) FROM c";
  const auto step_long_count = [&] {
    auto st = db.prepare(long_count);
    EXPECT_TRUE(st.has_value());
    return st->step();
  };
  {
    // With a 10-tick budget, the statement is stopped on the tick that passes the budget, so
    // used() reads 11.
    WorkLimit limit(db, 10);
    auto row = step_long_count();
    ASSERT_FALSE(row.has_value());
    EXPECT_EQ(row.error().message(), "index error: interrupted");
    EXPECT_TRUE(limit.exhausted());
    EXPECT_EQ(limit.used(), 11u);
  }
  // Once the limit is gone, the same query runs to the end.
  EXPECT_EQ(query_int(db, long_count), 100000);
  {
    WorkLimit limit(db, 10'000);
    EXPECT_EQ(query_int(db, long_count), 100000);
    const std::uint64_t counted = limit.used();
    EXPECT_GT(counted, 100u);
    // counted plus (10,000 − counted) reaches the budget exactly without passing it, so this
    // charge succeeds and the limit is not exhausted. One more tick passes the budget, and the
    // next statement is stopped.
    EXPECT_TRUE(limit.charge(10'000 - counted));
    EXPECT_FALSE(limit.exhausted());
    EXPECT_FALSE(limit.charge(1));
    EXPECT_FALSE(step_long_count().has_value());
  }
  EXPECT_EQ(query_int(db, long_count), 100000);
}

// A whole-table count runs through a map of the file, and the map must not
// outlive it nor hide rows another connection wrote since.
TEST(Sqlite, CountRowsMapsTheFileForTheCountAlone) {
  vostrel::test::TempDir dir;
  const std::string path = (dir.path() / "count.db").string();
  constexpr int kFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  auto reader = Database::open(path, kFlags);
  ASSERT_TRUE(reader.has_value());
  ASSERT_TRUE(reader
                  ->exec("PRAGMA journal_mode = WAL; CREATE TABLE n (v TEXT); CREATE INDEX "
                         "n_v ON n(v); WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                         "FROM c WHERE i < 5000) INSERT INTO n SELECT printf('%08d', i) FROM c")
                  .has_value());
  const char* count_sql = "SELECT COUNT(*) FROM n";
  EXPECT_EQ(count_rows(*reader, count_sql), 5000u);
  // After count_rows the map size is back to 0, so the map lasts only for the count.
  EXPECT_EQ(query_int(*reader, "PRAGMA mmap_size"), 0);

  auto writer = Database::open(path, kFlags);
  ASSERT_TRUE(writer.has_value());
  ASSERT_TRUE(writer->exec("INSERT INTO n VALUES ('late'); DELETE FROM n WHERE rowid <= 10").has_value());
  // The writer's changes show on the next count: 5000 + 1 − 10 = 4991.
  EXPECT_EQ(count_rows(*reader, count_sql), 4991u);

  ASSERT_TRUE(reader->exec("DELETE FROM n").has_value());
  EXPECT_EQ(count_rows(*reader, count_sql), 0u);
  // A query answering −3 gives 0.
  EXPECT_EQ(count_rows(*reader, "SELECT -3"), 0u);
  // A missing table fails with SQLite's message, and the map size is 0 afterwards too.
  auto missing = count_rows(*reader, "SELECT COUNT(*) FROM absent");
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().text().find("no such table: absent"), std::string::npos);
  EXPECT_EQ(query_int(*reader, "PRAGMA mmap_size"), 0);
}

}  // namespace
}  // namespace vostrel::index::sqlite
