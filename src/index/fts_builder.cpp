/*
 * Feeds full-text rows to a worker thread that inserts them into a private in-memory database
 * inside one open transaction. The resulting tables are then copied into a target. `add` blocks
 * while the queued text passes a byte bound; `finish` closes the queue, joins the thread and
 * returns its outcome. `copy_into` comes after a successful `finish`; the destructor stops a
 * thread that is still running.
 */
#include "index/fts_builder.h"

#include <sqlite3.h>

#include <exception>
#include <utility>

#include "error/exception.h"

namespace vostrel::index::indexer {

namespace {

// The most text handed over and not yet indexed (see `add`).
constexpr std::size_t kQueuedBytes = 32 << 20;

// The same sum is added in `add` and subtracted in `insert_all`, so queued_bytes_ returns to zero
// once every batch is taken.
std::size_t text_bytes(const std::vector<FullTextRow>& rows) {
  std::size_t bytes = 0;
  for (const FullTextRow& row : rows) bytes += row.title.size() + row.body.size();
  return bytes;
}

// Replaces the rows of `table` in `target` with those of the same table in `source`.
Status copy_table(sqlite::Database& source, sqlite::Database& target, const std::string& table) {
  // The target table is emptied first, so the copy replaces its rows rather than adding to them.
  if (auto st = target.exec("DELETE FROM " + sqlite::quoted_name(table)); !st) return st;
  auto select = source.prepare("SELECT * FROM " + sqlite::quoted_name(table));
  if (!select) return fail(select.error());
  std::string insert_sql = "INSERT INTO " + sqlite::quoted_name(table) + " VALUES (";
  // One placeholder per column of the source's SELECT *: three columns give "VALUES (?, ?, ?)".
  // The target's columns are taken in the same order.
  for (int column = 0; column < select->column_count(); ++column) insert_sql += column == 0 ? "?" : ", ?";
  auto insert = target.prepare(insert_sql + ")");
  if (!insert) return fail(insert.error());
  while (true) {
    auto row = select->step();
    if (!row) return fail(row.error());
    if (!*row) return {};
    for (int column = 0; column < select->column_count(); ++column) {
      insert->bind_column(column + 1, *select, column);
    }
    if (auto st = insert->run(); !st) return st;
  }
}

}  // namespace

Result<std::unique_ptr<FtsBuilder>> FtsBuilder::start(std::string_view table, std::string_view create_sql) {
  auto db = sqlite::Database::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (!db) return fail(db.error());
  // Nothing here is ever rolled back: a failure throws the whole database away.
  if (auto st = db->exec("PRAGMA journal_mode = OFF"); !st) return fail(st.error());
  if (auto st = db->exec(create_sql); !st) return fail(st.error());
  // Every insert runs inside this one transaction, which `insert_all` commits once the builder is
  // closed.
  if (auto st = db->exec("BEGIN"); !st) return fail(st.error());
  auto insert =
      db->prepare("INSERT INTO " + sqlite::quoted_name(table) + " (rowid, title, body) VALUES (?1, ?2, ?3)");
  if (!insert) return fail(insert.error());
  // The constructor is private, hence plain new rather than make_unique.
  std::unique_ptr<FtsBuilder> builder(new FtsBuilder(std::string(table), std::move(*db), std::move(*insert)));
  try {
    // The thread holds a raw pointer; the destructor joins it before the object goes away.
    builder->thread_ = std::thread([raw = builder.get()] { raw->run(); });
  } catch (...) {
    // When the thread cannot start, the builder is destroyed with thread_ not joinable, so its
    // destructor returns at once.
    return fail(error::from_exception(std::current_exception()));
  }
  return builder;
}

FtsBuilder::FtsBuilder(std::string table, sqlite::Database db, sqlite::Statement insert)
    : table_(std::move(table)), db_(std::move(db)), insert_(std::move(insert)) {}

FtsBuilder::~FtsBuilder() {
  // No thread was started, or `finish` already joined it.
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    // stopping_ makes `insert_all` leave without taking more rows and without committing.
    stopping_ = true;
    closed_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void FtsBuilder::add(std::vector<FullTextRow> rows) {
  if (rows.empty()) return;
  const std::size_t bytes = text_bytes(rows);
  {
    std::unique_lock lock(mutex_);
    // Waits while the queue holds the bound or more, unless the thread has ended. The check comes
    // before adding, so one batch can pass the bound: 31 MiB queued plus a 5 MiB batch gives 36
    // MiB.
    changed_.wait(lock, [&] { return done_ || queued_bytes_ < kQueuedBytes; });
    // The thread has ended, so these rows would never be taken; they are dropped.
    if (done_) return;
    queued_bytes_ += bytes;
    queue_.push_back(std::move(rows));
  }
  // Wakes the thread waiting for a non-empty queue.
  changed_.notify_all();
}

Status FtsBuilder::finish() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
  // outcome_ is read after the join, when the thread no longer writes it.
  if (thread_.joinable()) thread_.join();
  return outcome_;
}

void FtsBuilder::run() {
  Status outcome;
  // An exception must not leave the thread, which would end the program: it
  // is the thread's failure.
  try {
    outcome = insert_all();
  } catch (...) {
    outcome = fail(error::from_exception(std::current_exception()));
  }
  // done_ is set under the lock and announced, so an `add` waiting on the bound wakes up and
  // returns.
  std::lock_guard lock(mutex_);
  outcome_ = outcome;
  done_ = true;
  changed_.notify_all();
}

Status FtsBuilder::insert_all() {
  Status outcome;
  bool stopped = false;
  while (true) {
    std::vector<FullTextRow> rows;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || !queue_.empty() || closed_; });
      stopped = stopping_;
      // Being closed ends the loop only once the queue is empty, so every batch handed over before
      // `finish` is inserted.
      if (stopped || queue_.empty()) break;
      rows = std::move(queue_.front());
      queue_.pop_front();
    }
    for (const FullTextRow& row : rows) {
      // After a failure the rest of the batch is skipped, but its bytes are still subtracted
      // below.
      if (!outcome) break;
      insert_.bind_int64(1, row.rowid).bind_text(2, row.title).bind_text(3, row.body);
      outcome = insert_.run();
    }
    {
      std::lock_guard lock(mutex_);
      queued_bytes_ -= text_bytes(rows);
      // A failure ends the thread: nothing more is taken.
      if (!outcome) break;
    }
    changed_.notify_all();
  }
  // A stopped or failed build is not committed; its open transaction is discarded with the
  // in-memory database.
  if (outcome && !stopped) outcome = db_.exec("COMMIT");
  return outcome;
}

Status FtsBuilder::copy_into(sqlite::Database& target) {
  // The full-text table's own tables, here as in `target`: they were made
  // by the same statement.
  auto shadows = db_.prepare(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND substr(name, 1, length(?1) + 1) = ?1 || '_' "
      "ORDER BY name");
  if (!shadows) return fail(shadows.error());
  // For a table "fts" this keeps names such as "fts_data" but not "fts" itself or "ftsx_data". The
  // prefix is compared exactly, since in LIKE the '_' would match any character.
  shadows->bind_text(1, table_);
  std::vector<std::string> names;
  while (true) {
    auto row = shadows->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    names.push_back(shadows->column_text(0));
  }
  // All names are read first and then copied one table at a time, in name order.
  for (const std::string& name : names) {
    if (auto st = copy_table(db_, target, name); !st) return st;
  }
  return {};
}

}  // namespace vostrel::index::indexer
