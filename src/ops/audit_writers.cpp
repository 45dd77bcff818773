/*
 * Implements the two writers: one refuses every entry, the other holds at most one entry and a
 * list of after-commit steps for the runner to take.
 */
#include "ops/audit_writers.h"

#include <utility>

namespace vostrel::ops::runner {

Status NoopAudit::record(audit::AuditEntry /*entry*/) {
  return fail(VostrelError::internal("read-only operations may not record audit entries"));
}

void NoopAudit::after_commit(std::function<Status()> /*step*/) {}

Status BufferingAuditWriter::record(audit::AuditEntry entry) {
  if (entry_) return fail(VostrelError::internal("operation recorded more than one audit entry"));
  entry_ = std::move(entry);
  return {};
}

void BufferingAuditWriter::after_commit(std::function<Status()> step) {
  after_commit_.push_back(std::move(step));
}

std::optional<audit::AuditEntry> BufferingAuditWriter::take() {
  auto entry = std::move(entry_);
  // A moved-from optional stays engaged, so reset is needed for take to leave the writer empty and
  // let a later record succeed.
  entry_.reset();
  return entry;
}

std::vector<std::function<Status()>> BufferingAuditWriter::take_after_commit() {
  // exchange hands back the list and leaves an empty one behind.
  return std::exchange(after_commit_, {});
}

}  // namespace vostrel::ops::runner
