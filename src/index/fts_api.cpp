/*
 * Gets the full-text engine's extension interface by binding a pointer slot into "SELECT
 * fts5(?1)", which the engine fills in. That interface is then used to register one extension
 * function, with the connection's work-limit slot as its user data.
 */
#include "index/fts_api.h"

#include <string>

namespace vostrel::index::fts_api {

Result<fts5_api*> engine_api(sqlite::Database& db) {
  // The engine hands out its interface through a pointer-passing statement.
  fts5_api* api = nullptr;
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db.handle(), "SELECT fts5(?1)", -1, &st, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_bind_pointer(st, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
    rc = sqlite3_step(st);
  }
  // Runs on every path, including a failed prepare where st stays null, which sqlite3_finalize
  // accepts as a no-op.
  sqlite3_finalize(st);
  // A failed prepare or step leaves rc other than SQLITE_ROW; an interface older than version 2 is
  // refused too.
  if (rc != SQLITE_ROW || api == nullptr || api->iVersion < 2) {
    return fail(
        VostrelError::index("the full-text engine offers no extension interface: " + db.last_error()));
  }
  return api;
}

Status register_function(sqlite::Database& db, const char* name, fts5_extension_function function) {
  auto api = engine_api(db);
  if (!api) return fail(api.error());
  // The slot's address is passed, not the limit itself, so the function reads whichever limit is
  // in force when it runs.
  if ((*api)->xCreateFunction(*api, name, &db.limit_in_force(), function, nullptr) != SQLITE_OK) {
    return fail(VostrelError::index(std::string("cannot register ") + name));
  }
  return {};
}

}  // namespace vostrel::index::fts_api
