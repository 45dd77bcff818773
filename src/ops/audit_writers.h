// The two audit writers the runner lends to operations.
#pragma once

#include <optional>

#include "ops/audit_writer.h"

namespace vostrel::ops::runner {

// For read-only operations: refuses every entry with INTERNAL "read-only
// operations may not record audit entries".
class NoopAudit final : public AuditWriter {
 public:
  Status record(audit::AuditEntry entry) override;
};

// For mutating operations: keeps the first entry; a second one is refused
// with INTERNAL "operation recorded more than one audit entry" and dropped.
class BufferingAuditWriter final : public AuditWriter {
 public:
  Status record(audit::AuditEntry entry) override;

  // Hands over the held entry, if any, leaving the writer empty.
  std::optional<audit::AuditEntry> take();

 private:
  std::optional<audit::AuditEntry> entry_;
};

}  // namespace vostrel::ops::runner
