// A thin RAII layer over SQLite's C API. Every value reaches SQL through a
// bound parameter, never through text splicing. Every failure becomes the
// INDEX error carrying SQLite's own message, so callers can pass it on as is.
//
// A `Database` is not thread-safe: its users serialise access themselves
// (the indexer does so with its mutex).
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "error/error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vostrel::index::sqlite {

class Statement;
class CachedStatement;
class WorkLimit;

// Where functions registered on a connection, which run inside a statement's
// step, find the work limit in force on it (null when none). Its address
// stays the same when the Database moves.
struct LimitInForce {
  WorkLimit* limit = nullptr;
};

// The most compiled statements a connection keeps for `Database::cached`.
inline constexpr std::size_t kStatementCacheLimit = 256;

// One SQLite connection. Closed when the object goes; statements still alive
// then keep the connection open until they are finalised.
class Database {
 public:
  // Opens the database at `path` with the sqlite3_open_v2 `flags`
  // (SQLITE_OPEN_*), extended result codes switched on. On failure the INDEX
  // error with SQLite's message (a path holding a NUL byte fails with
  // "unable to open database file").
  static Result<Database> open(const std::string& path, int flags);

  Database(Database&& other) noexcept;
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  // The raw handle, for C API calls this wrapper does not cover.
  sqlite3* handle() const { return db_; }

  // Runs `sql`, one or more statements without parameters, to completion.
  // Rows they return are discarded.
  Status exec(std::string_view sql);

  // Compiles the first statement of `sql` (text after it is ignored).
  Result<Statement> prepare(std::string_view sql);

  // As `prepare`, but keeps the compiled statement of each SQL text for the
  // next call and hands it out with its bindings cleared. The statement is
  // reset when the returned lease goes. A text whose statement is already
  // leased gets a fresh statement of its own, so nested use is safe. At most
  // kStatementCacheLimit statements are kept: a new text drops the least
  // recently used one that no lease holds (and is not kept itself when every
  // kept statement is held), so texts that change from call to call, such as
  // a search's filter mix, cannot fill the memory.
  Result<CachedStatement> cached(std::string_view sql);

  // SQLite's message for the connection's most recent failure.
  std::string last_error() const;

  // True while a transaction is open (the connection is not in autocommit).
  bool in_transaction() const;

  // Rolls back the open transaction, if any, ignoring the outcome. For error
  // paths that must not mask the original failure.
  void rollback_quietly();

  // Rowid of the most recent successful INSERT on this connection.
  std::int64_t last_insert_rowid() const;

  // Rows changed by the most recent INSERT, UPDATE or DELETE.
  std::int64_t changes() const;

  // Makes a write wait up to `ms` milliseconds for another connection's lock.
  Status set_busy_timeout(int ms);

  // The connection's slot for its work limit in force.
  LimitInForce& limit_in_force() const { return *limit_in_force_; }

 private:
  explicit Database(sqlite3* db);
  friend class CachedStatement;

  struct CacheEntry;
  using CacheList = std::list<CacheEntry>;

  // Drops the least recently used kept statement that no lease holds; false
  // when every one is held.
  bool drop_least_recent();

  sqlite3* db_ = nullptr;
  std::unique_ptr<LimitInForce> limit_in_force_ = std::make_unique<LimitInForce>();
  // The kept statements, most recently used first, and each by its SQL text
  // (a view of the entry's own copy).
  CacheList cache_;
  std::unordered_map<std::string_view, CacheList::iterator> cache_index_;
};

// One compiled statement. Binds are chainable; a failed bind is remembered
// and reported by the next `step` or `run`, so call sites stay short.
class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Parameter indexes start at 1 (?1 is index 1).
  Statement& bind_text(int index, std::string_view value);
  Statement& bind_int64(int index, std::int64_t value);
  // Unsigned values above INT64_MAX are bound as INT64_MAX.
  Statement& bind_uint64(int index, std::uint64_t value);
  Statement& bind_double(int index, double value);
  Statement& bind_blob(int index, std::span<const std::uint8_t> value);
  Statement& bind_null(int index);
  // NULL when the value is absent.
  Statement& bind_optional_text(int index, const std::optional<std::string>& value);
  Statement& bind_optional_int64(int index, std::optional<std::int64_t> value);
  // A copy of `column` of `source`'s current row, whatever its type; `source`
  // may belong to another connection.
  Statement& bind_column(int index, const Statement& source, int column);

  // Advances to the next row: true when a row is available, false when the
  // statement has finished. A pending bind error or SQLite's failure is the
  // INDEX error.
  Result<bool> step();

  // Steps the statement to completion, discarding any rows, then resets it
  // (bindings stay). For INSERT, UPDATE, DELETE and DDL.
  Status run();

  // Column accessors for the current row; columns start at 0. A NULL reads
  // as the empty text, 0, 0.0 or an empty blob.
  int column_count() const;
  bool column_is_null(int column) const;
  std::string column_text(int column) const;
  // The text of `column` without a copy, valid until the statement steps,
  // is reset or goes.
  std::string_view column_view(int column) const;
  std::optional<std::string> column_optional_text(int column) const;
  std::int64_t column_int64(int column) const;
  std::optional<std::int64_t> column_optional_int64(int column) const;
  double column_double(int column) const;
  std::vector<std::uint8_t> column_blob(int column) const;

  // Rewinds the statement for another run and clears every binding (and a
  // remembered bind error).
  void reset();

 private:
  friend class Database;
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  Statement& check_bind(int rc);

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  std::optional<std::string> bind_error_;
};

// A statement handed out by `Database::cached`; use it like a pointer. It
// must not outlive its Database.
class CachedStatement {
 public:
  CachedStatement(CachedStatement&& other) noexcept;
  CachedStatement& operator=(CachedStatement&&) = delete;
  CachedStatement(const CachedStatement&) = delete;
  ~CachedStatement();

  Statement* operator->() { return statement_; }
  Statement& operator*() { return *statement_; }

 private:
  friend class Database;
  CachedStatement(Statement* statement, bool* in_use, std::unique_ptr<Statement> owned)
      : statement_(statement), in_use_(in_use), owned_(std::move(owned)) {}

  Statement* statement_;
  bool* in_use_;                      // the cache entry's flag, or null
  std::unique_ptr<Statement> owned_;  // set when the kept one was busy
};

// A transaction: rolled back when the guard goes without a successful
// `commit`.
class Transaction {
 public:
  // "BEGIN IMMEDIATE": takes the write lock at once (waits up to the busy
  // timeout for it).
  static Result<Transaction> begin_immediate(Database& db);
  // "BEGIN" (deferred) around a group of reads: they see one state of the
  // database, and the connection takes its read lock once for the group.
  static Result<Transaction> begin_deferred(Database& db);

  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  ~Transaction();

  // Runs "COMMIT". On failure the transaction is rolled back (if still
  // open) and the commit's error returned.
  Status commit();

 private:
  static Result<Transaction> begin_with(Database& db, const char* sql);
  explicit Transaction(Database* db) : db_(db) {}
  Database* db_;  // null once finished
};

// Counts the work the statements of a connection do while the object lives,
// and stops them once the count passes a budget. SQLite calls back every
// kStepsPerTick steps of a statement's virtual machine (a tick); work done
// outside it, such as a scan of texts read from the rows, is charged as
// ticks too, and so is the work of the index's own full-text functions
// inside one step (they find the limit through `Database::limit_in_force`).
// One limit at a time per connection; when it goes the connection runs
// unlimited again.
class WorkLimit {
 public:
  static constexpr int kStepsPerTick = 1000;

  // Limits `db` (which must outlive the object) to `budget` ticks.
  WorkLimit(Database& db, std::uint64_t budget);
  WorkLimit(const WorkLimit&) = delete;
  WorkLimit& operator=(const WorkLimit&) = delete;
  ~WorkLimit();

  // Adds `ticks` of work done outside the statements' own steps. False once
  // the count has passed the budget.
  bool charge(std::uint64_t ticks);

  // True once the count has passed the budget: the statement running then
  // failed with SQLite's "interrupted", as does any later one at its first
  // tick until the object goes.
  bool exhausted() const { return used_ > budget_; }

  // The ticks counted so far.
  std::uint64_t used() const { return used_; }

 private:
  static int on_tick(void* self);

  sqlite3* db_;
  LimitInForce* in_force_;
  std::uint64_t budget_;
  std::uint64_t used_ = 0;
};

// Counts work measured in units other than ticks (bytes read, matches
// visited) against the limit in force, `units_per_tick` units to the tick.
class WorkMeter {
 public:
  // Charges `limit`, or nothing when it is null.
  WorkMeter(WorkLimit* limit, std::uint64_t units_per_tick) : limit_(limit), units_per_tick_(units_per_tick) {}

  // Counts `units`. False once the limit has passed its budget; always true
  // without a limit. Inline: functions of the full-text engine count every
  // match they visit.
  bool add(std::uint64_t units) {
    if (limit_ == nullptr) return true;
    pending_ += units;
    if (pending_ < units_per_tick_) return !limit_->exhausted();
    const bool within = limit_->charge(pending_ / units_per_tick_);
    pending_ %= units_per_tick_;
    return within;
  }

 private:
  WorkLimit* limit_;
  std::uint64_t units_per_tick_;
  std::uint64_t pending_ = 0;
};

// `name` as SQL spells an identifier: in double quotes, each double quote
// inside doubled. For names that cannot be bound, such as a table's.
std::string quoted_name(std::string_view name);

// Runs the connection's kept statement for `sql` (see `Database::cached`) to
// completion, with `text` bound to ?1 when given.
Status run_cached(Database& db, std::string_view sql, std::optional<std::string_view> text = std::nullopt);

// Runs `count_sql`, a statement whose first column holds a row count (such
// as "SELECT COUNT(*) FROM tasks"), with the database file mapped into
// memory for that statement alone. A whole-table count reads every page of
// an index, and through the map those reads cost no system call each; the
// map goes again afterwards, since other statements read scattered pages and
// a map would only swell the resident set. No row or a negative count reads
// as 0.
Result<std::uint64_t> count_rows(Database& db, std::string_view count_sql);

// A savepoint inside an open transaction: `release` keeps its work, dropping
// the guard without release undoes everything since `begin` and leaves the
// enclosing transaction open.
class Savepoint {
 public:
  // Runs "SAVEPOINT". Savepoints nest; each guard undoes only its own work.
  static Result<Savepoint> begin(Database& db);

  Savepoint(Savepoint&& other) noexcept;
  Savepoint& operator=(Savepoint&&) = delete;
  Savepoint(const Savepoint&) = delete;
  ~Savepoint();

  // Runs "RELEASE": the work since `begin` becomes part of the enclosing
  // transaction.
  Status release();

  // Undoes the work since `begin` and ends the savepoint. Outcome ignored:
  // meant for error paths.
  void rollback();

 private:
  explicit Savepoint(Database* db) : db_(db) {}
  Database* db_;  // null once finished
};

}  // namespace vostrel::index::sqlite
