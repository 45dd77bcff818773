/*
 * Wraps an SQLite connection, its compiled statements and the guards used around them. A Database
 * opens the connection and compiles statements, either fresh through prepare or kept through
 * cached. Kept statements live in a most-recent-first list with a map from SQL text to list
 * position, and each is leased out as a CachedStatement that resets it and frees its slot when the
 * lease ends. Transaction and Savepoint roll back when dropped unless commit or release ran first;
 * Savepoint uses kept statements. WorkLimit installs the connection's progress handler and
 * publishes itself in the connection's LimitInForce slot until it goes. Kept statements are always
 * finalised before the connection is closed.
 */
#include "index/sqlite.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <mutex>
#include <utility>

namespace vostrel::index::sqlite {

namespace {

// Reads the connection's latest message, so it must be called right after the failing call, before
// any other call on `db` replaces that message.
VostrelError error_of(sqlite3* db) { return VostrelError::index(sqlite3_errmsg(db)); }

// One name serves every savepoint: SQLite matches the innermost savepoint of
// a name, which is exactly the guard's own under strict nesting.
constexpr std::string_view kSavepointBegin = "SAVEPOINT vostrel_savepoint";
constexpr std::string_view kSavepointRelease = "RELEASE vostrel_savepoint";
constexpr std::string_view kSavepointRollback = "ROLLBACK TO vostrel_savepoint";

}  // namespace

// `in_use` is true while a CachedStatement lease holds the entry. `sql` is the entry's own copy of
// the text, and `cache_index_` keys are views into it, so an entry must leave the index before it
// leaves the list.
struct Database::CacheEntry {
  std::string sql;
  Statement statement;
  bool in_use = false;
};

// ---- Database --------------------------------------------------------------

Result<Database> Database::open(const std::string& path, int flags) {
  // SQLite keeps allocation statistics behind a global mutex taken on every
  // allocation; nothing here reads them. Its page cache starts by default
  // with a block of 20 pages and writes into every slot at once: a fresh
  // memory page each for a short command whose pages mostly come through the
  // memory map. Without the block, pages are allocated as used. Both only
  // possible before SQLite starts.
  static std::once_flag configured;
  // sqlite3_config fails once SQLite is initialised, and the results are ignored here. If
  // something else started SQLite first, the defaults simply stay.
  std::call_once(configured, [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
  });
  // c_str() would cut the path at the NUL and open a different file, so such a path is refused
  // with SQLite's own can't-open message.
  if (path.find('\0') != std::string::npos) {
    return fail(VostrelError::index(sqlite3_errstr(SQLITE_CANTOPEN)));
  }
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle that carries the detailed message, and that
    // handle must be closed too. sqlite3_close_v2 on null does nothing.
    std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    return fail(VostrelError::index(std::move(message)));
  }
  sqlite3_extended_result_codes(db, 1);
  return Database(db);
}

Database::Database(sqlite3* db) : db_(db) {}

Database::Database(Database&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      limit_in_force_(std::move(other.limit_in_force_)),
      cache_(std::move(other.cache_)),
      cache_index_(std::move(other.cache_index_)) {}

// The kept statements are finalised before the old connection is closed, the same order the
// destructor uses.
Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    cache_index_.clear();
    cache_.clear();
    sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
    limit_in_force_ = std::move(other.limit_in_force_);
    cache_ = std::move(other.cache_);
    cache_index_ = std::move(other.cache_index_);
  }
  return *this;
}

Database::~Database() {
  // The index goes first because its keys are views of strings owned by the list entries.
  cache_index_.clear();
  cache_.clear();  // finalise kept statements before the connection
  sqlite3_close_v2(db_);
}

Status Database::exec(std::string_view sql) {
  std::string text(sql);
  char* message = nullptr;
  // sqlite3_exec runs every statement in the text. SQLite allocates the message, so it is copied
  // and then released with sqlite3_free.
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    std::string error = message != nullptr ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    return fail(VostrelError::index(std::move(error)));
  }
  return {};
}

Result<Statement> Database::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  // The length is passed explicitly, so `sql` need not be NUL-terminated.
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return fail(error_of(db_));
  }
  // Text that holds only whitespace or comments compiles with SQLITE_OK but gives no statement.
  if (stmt == nullptr) {
    return fail(VostrelError::index("empty SQL statement"));
  }
  return Statement(db_, stmt);
}

Result<CachedStatement> Database::cached(std::string_view sql) {
  const auto found = cache_index_.find(sql);
  if (found != cache_index_.end()) {
    // splice moves the hit to the front without invalidating iterators, so the map entry stays
    // correct.
    cache_.splice(cache_.begin(), cache_, found->second);
    CacheEntry& entry = *found->second;
    if (!entry.in_use) {
      // A lease starts from a rewound statement with no bindings and no remembered bind error.
      entry.statement.reset();
      entry.in_use = true;
      return CachedStatement(&entry.statement, &entry.in_use, nullptr);
    }
  }
  auto prepared = prepare(sql);
  if (!prepared) return fail(prepared.error());
  // A new statement is not kept in two cases. Either a statement for this text exists and is
  // leased, or the cache is full and every entry is leased. For example, with 256 kept statements
  // all held, a 257th text gets an owned statement that is finalised when its lease goes.
  if (found != cache_index_.end() || (cache_.size() >= kStatementCacheLimit && !drop_least_recent())) {
    auto owned = std::make_unique<Statement>(std::move(*prepared));
    Statement* raw = owned.get();
    return CachedStatement(raw, nullptr, std::move(owned));
  }
  CacheEntry& entry = cache_.emplace_front(CacheEntry{std::string(sql), std::move(*prepared), true});
  // The key views `entry.sql`, not the caller's `sql`, which may not outlive this call.
  cache_index_.emplace(entry.sql, cache_.begin());
  return CachedStatement(&entry.statement, &entry.in_use, nullptr);
}

bool Database::drop_least_recent() {
  // Walks from the back (least recently used) toward the front and skips entries a lease holds.
  for (auto it = cache_.end(); it != cache_.begin();) {
    --it;
    if (it->in_use) continue;
    cache_index_.erase(it->sql);
    cache_.erase(it);
    return true;
  }
  return false;
}

std::string Database::last_error() const { return sqlite3_errmsg(db_); }

// sqlite3_get_autocommit returns 0 exactly while a transaction is open.
bool Database::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

void Database::rollback_quietly() {
  if (in_transaction()) {
    // The outcome is ignored so the caller's original failure is the one reported.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

std::int64_t Database::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

std::int64_t Database::changes() const { return sqlite3_changes64(db_); }

Status Database::set_busy_timeout(int ms) {
  if (sqlite3_busy_timeout(db_, ms) != SQLITE_OK) return fail(error_of(db_));
  return {};
}

// ---- Statement -------------------------------------------------------------

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)), bind_error_(std::move(other.bind_error_)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    db_ = other.db_;
    stmt_ = std::exchange(other.stmt_, nullptr);
    bind_error_ = std::move(other.bind_error_);
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::check_bind(int rc) {
  // Only the first failing bind's message is kept; later failures do not replace it.
  if (rc != SQLITE_OK && !bind_error_) bind_error_ = sqlite3_errmsg(db_);
  return *this;
}

Statement& Statement::bind_text(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so `value` need not outlive the call.
  return check_bind(
      sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

Statement& Statement::bind_int64(int index, std::int64_t value) {
  return check_bind(sqlite3_bind_int64(stmt_, index, value));
}

Statement& Statement::bind_uint64(int index, std::uint64_t value) {
  // Clamps rather than wraps. For example, 2^64-1 binds as 9223372036854775807, not as -1.
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return bind_int64(index, static_cast<std::int64_t>(value > kMax ? kMax : value));
}

Statement& Statement::bind_double(int index, double value) {
  return check_bind(sqlite3_bind_double(stmt_, index, value));
}

Statement& Statement::bind_blob(int index, std::span<const std::uint8_t> value) {
  // A zero-length blob must still be a blob, not NULL: give SQLite a
  // non-null pointer.
  static const std::uint8_t kEmpty = 0;
  const void* data = value.empty() ? &kEmpty : value.data();
  return check_bind(sqlite3_bind_blob64(stmt_, index, data, value.size(), SQLITE_TRANSIENT));
}

Statement& Statement::bind_null(int index) { return check_bind(sqlite3_bind_null(stmt_, index)); }

Statement& Statement::bind_optional_text(int index, const std::optional<std::string>& value) {
  return value ? bind_text(index, *value) : bind_null(index);
}

Statement& Statement::bind_column(int index, const Statement& source, int column) {
  // `source` must be positioned on a row. SQLite binds a copy of the value, so `source` may step
  // on afterwards.
  return check_bind(sqlite3_bind_value(stmt_, index, sqlite3_column_value(source.stmt_, column)));
}

Statement& Statement::bind_optional_int64(int index, std::optional<std::int64_t> value) {
  return value ? bind_int64(index, *value) : bind_null(index);
}

Result<bool> Statement::step() {
  // A pending bind error stops the statement before it runs, so nothing executes with a wrong
  // parameter.
  if (bind_error_) return fail(VostrelError::index(*bind_error_));
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // BUSY, INTERRUPT, constraint failures and other errors all arrive here with the connection's
  // message.
  return fail(error_of(db_));
}

Status Statement::run() {
  while (true) {
    auto row = step();
    if (!row) {
      // step() has already captured the message, so the reset cannot replace it. The reset also
      // rewinds the statement so it holds no pending work.
      sqlite3_reset(stmt_);
      return fail(row.error());
    }
    if (!*row) break;
  }
  sqlite3_reset(stmt_);
  return {};
}

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

bool Statement::column_is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::string Statement::column_text(int column) const { return std::string(column_view(column)); }

std::string_view Statement::column_view(int column) const {
  const unsigned char* text = sqlite3_column_text(stmt_, column);
  // A NULL column gives a null pointer. Text is fetched before the byte count, so the count refers
  // to the text form.
  if (text == nullptr) return {};
  int size = sqlite3_column_bytes(stmt_, column);
  return std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
}

std::optional<std::string> Statement::column_optional_text(int column) const {
  if (column_is_null(column)) return std::nullopt;
  return column_text(column);
}

std::int64_t Statement::column_int64(int column) const { return sqlite3_column_int64(stmt_, column); }

std::optional<std::int64_t> Statement::column_optional_int64(int column) const {
  if (column_is_null(column)) return std::nullopt;
  return column_int64(column);
}

double Statement::column_double(int column) const { return sqlite3_column_double(stmt_, column); }

std::vector<std::uint8_t> Statement::column_blob(int column) const {
  const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
  int size = sqlite3_column_bytes(stmt_, column);
  // A NULL or zero-length blob both read as an empty vector.
  if (data == nullptr || size <= 0) return {};
  return std::vector<std::uint8_t>(data, data + size);
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  // Without this, a kept statement would fail its next lease with an old bind error.
  bind_error_.reset();
}

// ---- CachedStatement -------------------------------------------------------

CachedStatement::CachedStatement(CachedStatement&& other) noexcept
    : statement_(other.statement_),
      in_use_(std::exchange(other.in_use_, nullptr)),
      owned_(std::move(other.owned_)) {
  // The source is emptied so that its destructor neither resets the statement nor frees the slot.
  other.statement_ = nullptr;
}

CachedStatement::~CachedStatement() {
  // Runs before `owned_` is destroyed. The kept statement is rewound and unbound first, and only
  // then marked free for the next lease.
  if (statement_ != nullptr) statement_->reset();
  if (in_use_ != nullptr) *in_use_ = false;
}

// ---- Transaction -----------------------------------------------------------

Result<Transaction> Transaction::begin_with(Database& db, const char* sql) {
  // If BEGIN fails, no guard exists, so nothing is rolled back on this connection's behalf.
  if (auto st = db.exec(sql); !st) return fail(st.error());
  return Transaction(&db);
}

Result<Transaction> Transaction::begin_immediate(Database& db) { return begin_with(db, "BEGIN IMMEDIATE"); }

Result<Transaction> Transaction::begin_deferred(Database& db) { return begin_with(db, "BEGIN"); }

Transaction::Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Transaction::~Transaction() {
  // rollback_quietly does nothing when the transaction has already ended, for example through SQL
  // run by the caller.
  if (db_ != nullptr) db_->rollback_quietly();
}

Status Transaction::commit() {
  // The guard is finished before COMMIT runs, so the destructor does nothing afterwards, and a
  // second commit fails as internal.
  Database* db = std::exchange(db_, nullptr);
  if (db == nullptr) return fail(VostrelError::internal("transaction already finished"));
  auto st = db->exec("COMMIT");
  // SQLite can leave the transaction open after a failed COMMIT, such as SQLITE_BUSY. In that case
  // it is closed here.
  if (!st) db->rollback_quietly();
  return st;
}

// ---- WorkLimit -------------------------------------------------------------

WorkLimit::WorkLimit(Database& db, std::uint64_t budget)
    : db_(db.handle()), in_force_(&db.limit_in_force()), budget_(budget) {
  // This replaces any progress handler set before. SQLite calls on_tick every kStepsPerTick
  // virtual machine instructions.
  sqlite3_progress_handler(db_, kStepsPerTick, &WorkLimit::on_tick, this);
  // Registered functions that run inside a step read this slot to charge their own work.
  in_force_->limit = this;
}

WorkLimit::~WorkLimit() {
  // The slot is cleared before the handler is removed, which leaves the connection unlimited.
  in_force_->limit = nullptr;
  sqlite3_progress_handler(db_, 0, nullptr, nullptr);
}

bool WorkLimit::charge(std::uint64_t ticks) {
  // Saturating add: with `used_` at the maximum minus 3 and `ticks` 5, `used_` becomes the maximum
  // instead of wrapping to 1.
  used_ = ticks > std::numeric_limits<std::uint64_t>::max() - used_
              ? std::numeric_limits<std::uint64_t>::max()
              : used_ + ticks;
  return !exhausted();
}

// A nonzero return makes SQLite interrupt the running statement with SQLITE_INTERRUPT.
int WorkLimit::on_tick(void* self) { return static_cast<WorkLimit*>(self)->charge(1) ? 0 : 1; }

// ---- Statement helpers -----------------------------------------------------

std::string quoted_name(std::string_view name) {
  std::string out = "\"";
  // Example: a"b becomes "a""b".
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

Status run_cached(Database& db, std::string_view sql, std::optional<std::string_view> text) {
  auto stmt = db.cached(sql);
  if (!stmt) return fail(stmt.error());
  // A bind failure here is remembered and reported by run().
  if (text) (*stmt)->bind_text(1, *text);
  return (*stmt)->run();
}

Result<std::uint64_t> count_rows(Database& db, std::string_view count_sql) {
  // SQLite caps the size at its build's maximum.
  if (Status mapped = db.exec("PRAGMA mmap_size = 1099511627776"); !mapped) return fail(mapped.error());
  // The statement is finalized before the map goes: SQLite keeps a map that
  // a live statement still reads from.
  Result<std::uint64_t> count = [&]() -> Result<std::uint64_t> {
    auto stmt = db.prepare(count_sql);
    if (!stmt) return fail(stmt.error());
    auto row = stmt->step();
    if (!row) return fail(row.error());
    // No row reads as 0, and a negative count is clamped to 0.
    return *row ? static_cast<std::uint64_t>(std::max<std::int64_t>(stmt->column_int64(0), 0)) : 0u;
  }();
  // The map is removed even when the count failed. The count's error takes precedence over the
  // unmapping's.
  Status unmapped = db.exec("PRAGMA mmap_size = 0");
  if (!count) return count;
  if (!unmapped) return fail(unmapped.error());
  return count;
}

// ---- Savepoint -------------------------------------------------------------

// Savepoints are taken once per file of a rebuild: they use kept statements.

Result<Savepoint> Savepoint::begin(Database& db) {
  if (auto st = run_cached(db, kSavepointBegin); !st) return fail(st.error());
  return Savepoint(&db);
}

Savepoint::Savepoint(Savepoint&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

// The destructor undoes the savepoint's work unless release or rollback already finished the
// guard.
Savepoint::~Savepoint() { rollback(); }

Status Savepoint::release() {
  Database* db = std::exchange(db_, nullptr);
  if (db == nullptr) return fail(VostrelError::internal("savepoint already finished"));
  // The guard is finished whatever the outcome of RELEASE, so its destructor will not roll back
  // afterwards.
  return run_cached(*db, kSavepointRelease);
}

void Savepoint::rollback() {
  // ROLLBACK TO undoes the work but leaves the savepoint on the stack. The RELEASE that follows
  // removes it and keeps the enclosing transaction open.
  Database* db = std::exchange(db_, nullptr);
  if (db == nullptr) return;
  (void)run_cached(*db, kSavepointRollback);
  (void)run_cached(*db, kSavepointRelease);
}

}  // namespace vostrel::index::sqlite
