// "epic.activity": one newest-first feed of an epic's own changes and of the
// changes and comments of the tasks that name it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "json/bound_record.h"
#include "ops/operation.h"

namespace vostrel::ops::planning {

struct EpicActivityInput {
  std::string epic_id;
  std::optional<std::uint64_t> limit;   // absent: 100; above 1000: 1000
  std::optional<std::uint64_t> offset;  // absent: 0
};
const json::BoundRecord<EpicActivityInput>& bound_record(std::type_identity<EpicActivityInput>);

// Read-only. Gathers one "epic_change" item per epic.create / epic.update /
// epic.delete entry among the 1000 newest audit entries of exactly the epic's
// file; then, for the first 200 indexed tasks (in path order) whose `epic` is
// exactly the epic's name, their field changes and comments, each labelled
// with the task's id and title (a task whose file is gone or broken is passed
// over). The whole feed is sorted newest first (stable), then `offset`
// items are skipped and at most `limit` kept.
// Errors: SERDE for the input; INTERNAL "invalid id: ..."; the epic file's
// FS / PARSE error; INTERNAL "index mutex poisoned: ..." for the epic's
// entries and bare "index mutex poisoned" for the task query, whose database
// failures are INTERNAL "prepare epic task query: ...", "read row: ..."; the
// audit query's, a task history's and a comment sidecar's errors.
class EpicActivityOp final : public ReadOnlyOperation {
 public:
  std::string_view name() const override { return "epic.activity"; }
  nlohmann::json input_schema() const override;
  // "Array_of_ActivityItem", as task.activity's.
  nlohmann::json output_schema() const override;
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
};

}  // namespace vostrel::ops::planning
