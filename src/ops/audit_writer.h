// The sink through which a mutating operation hands over its one audit entry,
// and the steps that must wait until that entry is stored.
#pragma once

#include <functional>

#include "error/error.h"
#include "ops/audit.h"

namespace vostrel::ops {

class AuditWriter {
 public:
  virtual ~AuditWriter() = default;
  // Takes the operation's entry. An error is returned by the operation from
  // `execute` unchanged.
  virtual Status record(audit::AuditEntry entry) = 0;
  // Takes a step that may only run once the recorded entry is stored for
  // good, such as removing what nothing but the entry's undo record keeps
  // from then on. The runner runs the steps in the order given right after
  // it commits the entry, without the index mutex, and never when the
  // operation or the commit fails: what a step would remove then stays. A
  // step that fails leaves the change made: its error is only logged.
  virtual void after_commit(std::function<Status()> step) = 0;
};

}  // namespace vostrel::ops
