/*
 * Builds audit entries and passes reads and writes through to index::audit_log, wrapping each
 * listed row as an AuditEntry.
 */
#include "ops/audit.h"

#include "timestamp/timestamp.h"
#include "uuid/uuid.h"

namespace vostrel::ops::audit {

AuditEntry AuditEntry::make(std::string op_name, const actor::Actor& actor, std::string params_hash,
                            std::vector<std::string> files_changed, std::optional<std::string> undo_data) {
  AuditEntry entry;
  // A version 7 UUID carries its creation time in its leading bits.
  entry.id = uuid::to_string(uuid::new_v7());
  entry.op_name = std::move(op_name);
  entry.actor = actor.as_audit_string();
  entry.params_hash = std::move(params_hash);
  entry.timestamp = timestamp::format_index(timestamp::now());
  entry.files_changed = std::move(files_changed);
  entry.undo_data = std::move(undo_data);
  return entry;
}

Status insert_audit(index::sqlite::Database& db, const AuditEntry& entry) {
  return index::audit_log::insert(db, entry);
}

Result<std::vector<AuditEntry>> list_audit(index::sqlite::Database& db, const AuditFilter& filter) {
  auto rows = index::audit_log::list(db, filter);
  // A failed read returns only its error, so callers never see part of a list.
  if (!rows) return fail(rows.error());
  std::vector<AuditEntry> entries;
  entries.reserve(rows->size());
  // Rows are moved in the order the log returned them, so the newest-first order is kept.
  for (auto& row : *rows) entries.push_back(AuditEntry{std::move(row)});
  return entries;
}

}  // namespace vostrel::ops::audit
