// The sink through which a mutating operation hands over its one audit entry.
#pragma once

#include "error/error.h"
#include "ops/audit.h"

namespace vostrel::ops {

class AuditWriter {
 public:
  virtual ~AuditWriter() = default;
  // Takes the operation's entry. An error is returned by the operation from
  // `execute` unchanged.
  virtual Status record(audit::AuditEntry entry) = 0;
};

}  // namespace vostrel::ops
