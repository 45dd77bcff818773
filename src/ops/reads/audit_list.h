// "audit.list": the audit log, newest first, filtered and paged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "index/audit_log.h"
#include "json/bound_record.h"
#include "ops/operation.h"

namespace vostrel::ops::reads {

// Every member optional (null means absent); texts are compared exactly,
// `since`/`until` as text against the stored timestamps.
struct AuditListInput {
  std::optional<std::string> actor;
  std::optional<std::string> op_name;
  std::optional<std::string> since;
  std::optional<std::string> until;
  std::optional<std::uint64_t> limit;   // absent: 100; clamped to 1..1000 by the query
  std::optional<std::uint64_t> offset;  // absent: 0
};

const json::BoundRecord<AuditListInput>& bound_record(std::type_identity<AuditListInput>);

// One audit entry as callers see it: no parameter hash, no undo bytes.
struct AuditEntryDto {
  std::string id;
  std::string op_name;
  std::string actor;
  std::string timestamp;
  std::vector<std::string> files_changed;
  bool has_undo = false;  // the entry has undo bytes and they are not empty
};

const json::BoundRecord<AuditEntryDto>& bound_record(std::type_identity<AuditEntryDto>);

AuditEntryDto to_dto(const index::audit_log::AuditSummary& entry);

// Read-only. Runs the audit query under the index mutex with the input as its
// filter (no path condition), reading no undo bytes, and returns the entries
// as a JSON array.
class AuditListOp final : public ReadOnlyOperation {
 public:
  std::string_view name() const override { return "audit.list"; }
  nlohmann::json input_schema() const override;
  // "Array_of_AuditEntryDto".
  nlohmann::json output_schema() const override;
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
};

}  // namespace vostrel::ops::reads
