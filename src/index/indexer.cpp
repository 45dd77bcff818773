/*
 * Opens the index database and guards its one connection. Indexer shares a State holding the
 * connection, its mutex and a poisoned flag. lock hands out a Connection that owns the held mutex.
 * A Connection destroyed while more exceptions are in flight than when it was made marks the State
 * poisoned, and every later lock then fails.
 */
#include "index/indexer.h"

#include <exception>
#include <optional>
#include <system_error>
#include <utility>

#include "fs/folder.h"
#include "index/index_files.h"
#include "index/schema.h"
#include "index/write_access.h"

namespace vostrel::index::indexer {

namespace fs = std::filesystem;

struct Indexer::State {
  explicit State(sqlite::Database database) : db(std::move(database)) {}
  std::mutex mutex;
  bool poisoned = false;
  sqlite::Database db;
};

// ---- Connection --------------------------------------------------------------

Indexer::Connection::Connection(std::shared_ptr<State> state, std::unique_lock<std::mutex> lock)
    : state_(std::move(state)),
      lock_(std::move(lock)),
      db_(&state_->db),
      exceptions_at_lock_(std::uncaught_exceptions()) {}

// The moved-from Connection keeps no lock, so its destructor leaves the poisoned flag alone.
Indexer::Connection::Connection(Connection&& other) noexcept
    : state_(std::move(other.state_)),
      lock_(std::move(other.lock_)),
      db_(other.db_),
      exceptions_at_lock_(other.exceptions_at_lock_) {}

// Example: a Connection made with 0 uncaught exceptions and destroyed during unwinding with 1
// poisons the State. Normal destruction leaves the counts equal.
Indexer::Connection::~Connection() {
  // An exception unwinding through the guard may have left the connection
  // mid-transaction or half-written: later users must not trust it.
  if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_lock_) state_->poisoned = true;
}

// ---- Indexer -----------------------------------------------------------------

Indexer::Indexer(fs::path db_path, std::shared_ptr<State> state)
    : db_path_(std::move(db_path)), state_(std::move(state)) {}

fs::path Indexer::path_of(const fs::path& root) { return root / ".vostrel" / "index.db"; }

Result<Indexer> Indexer::open(const fs::path& root) {
  const fs::path db_path = path_of(root);
  if (auto own = vostrel::fs::real_folder_or_nothing(db_path.parent_path()); !own) return fail(own.error());
  return open_at(db_path);
}

Result<Indexer> Indexer::open_at(const fs::path& db_path) {
  std::optional<std::errc> read_only;
  // ":memory:" has no parent path, so the folder and file checks are skipped, read_only stays
  // empty and the migrated open is used.
  if (db_path.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(db_path.parent_path(), ec);
    if (ec) return fail(VostrelError::fs(db_path.parent_path(), ec));
    if (auto own = check_own_files(db_path); !own) return fail(own.error());
    read_only = read_only_because(db_path);
  }
  auto db = read_only ? schema::open_read_only(db_path.native(), *read_only)
                      : schema::open_migrated(db_path.native());
  if (!db) return fail(db.error());
  return Indexer(db_path, std::make_shared<State>(std::move(*db)));
}

Result<Indexer::Connection> Indexer::lock() const {
  std::unique_lock lock(state_->mutex);
  // The flag is read only after the mutex is taken, so a poisoning by the previous holder is
  // always seen.
  if (state_->poisoned) {
    return fail(VostrelError::internal("index mutex poisoned: poisoned lock: another task failed inside"));
  }
  return Connection(state_, std::move(lock));
}

}  // namespace vostrel::index::indexer
