// The full-text index of a rebuild, built on a thread of its own while the
// rebuild's one writing thread writes the rows. The rows go into a private
// in-memory database holding a full-text table made by the same statement as
// the index's own; once they are all in, its tables are copied into the
// index's, inside the rebuild's transaction.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "error/error.h"
#include "index/sqlite.h"

namespace vostrel::index::indexer {

// One row of the full-text table: the content row's rowid and its columns.
struct FullTextRow {
  std::int64_t rowid = 0;
  std::string title;
  std::string body;
};

class FtsBuilder {
 public:
  // Starts the building thread on a fresh in-memory database in which
  // `create_sql`, a CREATE VIRTUAL TABLE statement, made the table `table`.
  // The INDEX error when the database or the table cannot be made, the
  // INTERNAL one (error::from_exception) when the thread cannot be started.
  static Result<std::unique_ptr<FtsBuilder>> start(std::string_view table, std::string_view create_sql);

  // Stops the thread (what it has not indexed yet is dropped).
  ~FtsBuilder();
  FtsBuilder(const FtsBuilder&) = delete;
  FtsBuilder& operator=(const FtsBuilder&) = delete;

  // Hands rows to the thread, in ascending rowid order across calls. Waits
  // while the rows handed over and not yet indexed hold more than a bound of
  // text, so a slow thread never piles up the whole project in memory. Rows
  // given after a failure of the thread are dropped; `finish` reports it.
  void add(std::vector<FullTextRow> rows);

  // Waits until every row handed over is indexed and commits them. The
  // thread's INDEX error when one of them could not be, or its INTERNAL one
  // for an exception it met (memory exhausted).
  Status finish();

  // Replaces the content of every table of `target` that belongs to the
  // full-text table (its shadow tables, named "<table>_…") with the rows of
  // the same table here. For a `target` in which that full-text table has
  // just been made and nothing read it: a connection that used the table
  // keeps what it read of it. Call after `finish` succeeded.
  Status copy_into(sqlite::Database& target);

 private:
  FtsBuilder(std::string table, sqlite::Database db, sqlite::Statement insert);
  // The thread: runs insert_all and hands its outcome over.
  void run();
  // Inserts the rows handed over until the builder is closed (then commits
  // them) or stopped, or an insert fails.
  Status insert_all();

  const std::string table_;
  sqlite::Database db_;
  sqlite::Statement insert_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<FullTextRow>> queue_;
  std::size_t queued_bytes_ = 0;
  bool closed_ = false;
  bool stopping_ = false;
  bool done_ = false;
  Status outcome_;
  std::thread thread_;
};

}  // namespace vostrel::index::indexer
