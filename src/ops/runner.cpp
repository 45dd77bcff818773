#include "ops/runner.h"

#include <fmt/format.h>

#include "fs/write_lock.h"
#include "hash/blake3.h"
#include "index/events.h"
#include "index/idempotency.h"
#include "index/sqlite.h"
#include "interrupt/hold.h"
#include "json/writer.h"
#include "ops/audit.h"
#include "ops/audit_writers.h"
#include "timestamp/timestamp.h"

namespace vostrel::ops::runner {

namespace {

// The result stored under `key`, if any. Holds the index mutex only inside.
Result<std::optional<index::idempotency::StoredResult>> lookup_key(const context::OperationContext& ctx,
                                                                   const std::string& key) {
  auto conn = ctx.indexer.lock();
  if (!conn) return fail(conn.error());
  return index::idempotency::lookup(conn->db(), key);
}

// Commits the entry's audit row in a transaction of its own.
Status commit_audit(const context::OperationContext& ctx, const audit::AuditEntry& entry) {
  auto conn = ctx.indexer.lock();
  if (!conn) return fail(conn.error());
  auto tx = index::sqlite::Transaction::begin_immediate(conn->db());
  if (!tx) return fail(tx.error());
  // On failure the guard rolls the transaction back.
  if (auto inserted = audit::insert_audit(conn->db(), entry); !inserted) return inserted;
  return tx->commit();
}

Status store_key(const context::OperationContext& ctx, const std::string& key, std::string_view op_name,
                 const OperationResult& result) {
  auto written = json::compact(result_to_json(result));
  if (!written) return fail(written.error());
  const std::string& blob = *written;
  const std::string digest = hash::blake3_hex(blob);
  const std::string stamp = timestamp::format_index(timestamp::now());

  auto conn = ctx.indexer.lock();
  if (!conn) return fail(conn.error());
  return index::idempotency::store(conn->db(), key, op_name, blob, digest, stamp);
}

// The project's write lock for a mutating operation the caller does not
// already hold it for, nothing otherwise.
Result<std::optional<fs::FileLock>> writer_turn(const context::OperationContext& ctx, const Operation& op,
                                                const ExecuteOptions& options) {
  if (op.side_effect_class() == SideEffectClass::ReadOnly || options.held_write_lock != nullptr) {
    return std::optional<fs::FileLock>();
  }
  auto lock = fs::write_lock::take(ctx.project.root, options.write_lock_wait);
  if (!lock) return fail(lock.error());
  return std::optional<fs::FileLock>(std::move(*lock));
}

// Once its audit entry is stored a change is made: what fails after that is
// a warning for the log, never the call's answer, or a caller would take the
// change for one not made and run it again.
void warn_after_commit(std::string_view op_name, const std::string& audit_id, std::string_view what,
                       const VostrelError& error) {
  std::vector<std::pair<std::string, std::string>> fields{{"op", std::string(op_name)},
                                                          {"audit_id", audit_id}};
  if (!error.path().empty()) fields.emplace_back("path", error.path());
  fields.emplace_back("error", error.message());
  index::events::warn(index::events::Warning{
      .target = "vostrel::ops::runner", .message = std::string(what), .fields = std::move(fields)});
}

Result<OperationResult> run_operation(const context::OperationContext& ctx, const Operation& op,
                                      nlohmann::json input) {
  if (op.side_effect_class() == SideEffectClass::ReadOnly) {
    NoopAudit audit;
    auto output = op.execute(ctx, std::move(input), audit);
    if (!output) return fail(output.error());
    return ReadResult{std::move(*output)};
  }
  BufferingAuditWriter audit;
  auto output = op.execute(ctx, std::move(input), audit);
  if (!output) return fail(output.error());
  auto entry = audit.take();
  if (!entry) {
    return fail(VostrelError::internal(
        fmt::format("mutating operation `{}` did not record an audit entry", op.name())));
  }
  if (auto committed = commit_audit(ctx, *entry); !committed) return fail(committed.error());
  for (auto& step : audit.take_after_commit()) {
    if (auto done = step(); !done) {
      warn_after_commit(op.name(), entry->id, "a step after the change's commit failed; the change stands",
                        done.error());
    }
  }
  return MutatingResult{std::move(*output), entry->id};
}

}  // namespace

Result<OperationResult> execute_op(const context::OperationContext& ctx, const registry::Registry& registry,
                                   std::string_view name, nlohmann::json input, ExecuteOptions options) {
  auto op = registry.get(name);
  if (!op) return fail(VostrelError::internal(fmt::format("unknown operation: {}", name)));

  if (options.preview) {
    auto preview = op->preview(ctx, std::move(input));
    if (!preview) return fail(preview.error());
    return OperationResult(std::move(*preview));
  }

  // Held from the key lookup to the key store: a writer never works from a
  // file another writer is changing, and a retry that overlaps its first
  // run replays that run's result.
  auto turn = writer_turn(ctx, *op, options);
  if (!turn) return fail(turn.error());

  if (options.idempotency_key) {
    auto stored = lookup_key(ctx, *options.idempotency_key);
    if (!stored) return fail(stored.error());
    if (*stored) {
      if ((*stored)->op_name != name) {
        return fail(VostrelError::internal(fmt::format(
            "idempotency key collision: stored op `{}`, requested `{}`", (*stored)->op_name, name)));
      }
      return result_from_json((*stored)->blob);
    }
  }

  // From the first file the operation writes to the stored key, a signal
  // waits: the files, their index rows and the audit entry land together or
  // not at all. It stays held when the call returns, so that the front end
  // tells what was done before it acts on it.
  if (op->side_effect_class() == SideEffectClass::Mutating && !op->index_only()) interrupt::hold();
  auto result = run_operation(ctx, *op, std::move(input));
  if (!result) return result;

  if (options.idempotency_key) {
    if (auto stored = store_key(ctx, *options.idempotency_key, name, *result); !stored) {
      const auto* made = std::get_if<MutatingResult>(&*result);
      if (made == nullptr) return fail(stored.error());
      warn_after_commit(name, made->audit_id, "idempotency key not stored; the change stands",
                        stored.error());
    }
  }
  return result;
}

}  // namespace vostrel::ops::runner
