// The one way a front end runs an operation by name: previews, idempotency
// keys, the audit writer the class requires, and the audit transaction.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "error/error.h"
#include "fs/write_lock.h"
#include "ops/context.h"
#include "ops/registry.h"
#include "ops/result.h"
#include "ops/side_effect_class.h"

namespace vostrel::ops::runner {

struct ExecuteOptions {
  // Key under which the result is stored and replayed; every text, the empty
  // one included, is a key. Absent: no replay, nothing stored.
  std::optional<std::string> idempotency_key;
  // Only describe the change the operation would make.
  bool preview = false;
  // How a mutating call waits for the project's write lock.
  fs::write_lock::Wait write_lock_wait{};
  // The project's write lock, when the caller already holds it (taken with
  // fs::write_lock::take on this project's root) so that what it read to
  // make `input` and this call are one step against every other writer.
  // Null: a mutating call takes the lock itself.
  const fs::FileLock* held_write_lock = nullptr;
};

// Runs operation `name` of `registry` against `ctx`:
// - an unregistered name fails with INTERNAL "unknown operation: {}" before
//   anything else;
// - `preview`: the operation's preview, nothing looked up or stored;
// - a mutating operation then takes the project's write lock
//   (fs::write_lock::take with `write_lock_wait`) and holds it through every
//   step below, so the mutating calls of one project run one at a time,
//   whether they come from several processes or several threads of one; a
//   lock file that cannot be created, opened or locked, or a lock another
//   writer holds past the wait's limit, fails the call with its FS error
//   before anything runs. With `held_write_lock` set, the caller's hold
//   stands for it and nothing is taken. Previews and reads take no lock. The
//   lock is not re-entrant (an operation never runs another mutating call),
//   and the counter lock of project::counters is only ever taken inside it;
// - a key whose stored row belongs to another operation fails with INTERNAL
//   "idempotency key collision: stored op `{}`, requested `{}`"; one of the
//   same operation replays the stored result without running anything (a
//   stored result that does not read back is SERDE, on every retry);
// - otherwise the operation runs. A mutating one that is not index_only
//   runs with the signals that end a program held (interrupt::hold) from
//   just before it starts; they are still held when this returns, whatever
//   it returns, and the caller decides when to act on them once it tells
//   what was done (interrupt::settle, interrupt::release). A mutating one
//   must record exactly one audit entry (else INTERNAL "mutating operation
//   `{}` did not record an audit entry"), which is committed in its own
//   "BEGIN IMMEDIATE" transaction; then the steps it left for after the
//   commit run in order; then the result (with its `audit_id`) is returned
//   and, with a key, stored under it. Once the entry is stored the change
//   stands: a step that fails, or a key that cannot be stored, is a warning
//   (index::events::warn, target "vostrel::ops::runner", with the
//   operation, the audit id, the path the error names and the error) and the
//   call still returns its result.
// The index mutex is taken at most three separate times and never while the
// operation runs. Nothing the operation did is undone when a later step fails.
Result<OperationResult> execute_op(const context::OperationContext& ctx, const registry::Registry& registry,
                                   std::string_view name, nlohmann::json input, ExecuteOptions options);

}  // namespace vostrel::ops::runner
