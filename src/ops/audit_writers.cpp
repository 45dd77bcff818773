#include "ops/audit_writers.h"

namespace vostrel::ops::runner {

Status NoopAudit::record(audit::AuditEntry /*entry*/) {
  return fail(VostrelError::internal("read-only operations may not record audit entries"));
}

Status BufferingAuditWriter::record(audit::AuditEntry entry) {
  if (entry_) return fail(VostrelError::internal("operation recorded more than one audit entry"));
  entry_ = std::move(entry);
  return {};
}

std::optional<audit::AuditEntry> BufferingAuditWriter::take() {
  auto entry = std::move(entry_);
  entry_.reset();
  return entry;
}

}  // namespace vostrel::ops::runner
