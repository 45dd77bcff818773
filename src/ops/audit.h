// The audit entry of a mutating operation, and the log's reads and writes in
// the operation layer's terms. The rows themselves are index::audit_log's.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "error/error.h"
#include "index/audit_log.h"
#include "ops/actor.h"

namespace vostrel::ops::audit {

// One successful mutating operation: the row it leaves in the audit log.
struct AuditEntry : index::audit_log::AuditRow {
  // A new entry with a fresh v7 id and the current time. Ids of entries made
  // one after the other in a process increase, also within one millisecond.
  // Never fails.
  static AuditEntry make(std::string op_name, const actor::Actor& actor, std::string params_hash,
                         std::vector<std::string> files_changed, std::optional<std::string> undo_data);
};

// Which entries list_audit returns: the log's own filter.
using index::audit_log::AuditFilter;

// Inserts the entry's row. The caller holds the index mutex and has an open
// transaction, which it rolls back on failure. INDEX error with SQLite's text
// on failure (a duplicate id included).
Status insert_audit(index::sqlite::Database& db, const AuditEntry& entry);

// The matching entries, newest first, as index::audit_log::list reads them.
// The caller holds the index mutex. Any SQLite failure is the INDEX error, no
// partial list.
Result<std::vector<AuditEntry>> list_audit(index::sqlite::Database& db, const AuditFilter& filter);

}  // namespace vostrel::ops::audit
