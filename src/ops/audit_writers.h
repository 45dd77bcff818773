// The two audit writers the runner lends to operations.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "ops/audit_writer.h"

namespace vostrel::ops::runner {

// For read-only operations: refuses every entry with INTERNAL "read-only
// operations may not record audit entries".
class NoopAudit final : public AuditWriter {
 public:
  Status record(audit::AuditEntry entry) override;
  // Drops the step: no entry is ever stored for it to wait for.
  void after_commit(std::function<Status()> step) override;
};

// For mutating operations: keeps the first entry; a second one is refused
// with INTERNAL "operation recorded more than one audit entry" and dropped.
class BufferingAuditWriter final : public AuditWriter {
 public:
  Status record(audit::AuditEntry entry) override;

  // Keeps the step, after those given before.
  void after_commit(std::function<Status()> step) override;

  // Hands over the held entry, if any, leaving the writer empty.
  std::optional<audit::AuditEntry> take();

  // Hands over the kept steps in the order given, leaving none.
  std::vector<std::function<Status()>> take_after_commit();

 private:
  std::optional<audit::AuditEntry> entry_;
  std::vector<std::function<Status()>> after_commit_;
};

}  // namespace vostrel::ops::runner
