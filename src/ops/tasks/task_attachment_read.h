// "task.attachment.read": one attachment's record and bytes.
#pragma once

#include <string>

#include "json/bound_record.h"
#include "ops/operation.h"

namespace vostrel::ops::tasks {

struct TaskAttachmentReadInput {
  std::string task_id;
  std::string attachment_id;  // any standard UUID text form
};
const json::BoundRecord<TaskAttachmentReadInput>& bound_record(std::type_identity<TaskAttachmentReadInput>);

// Read-only. Finds the record on the task and reads the file its `rel_path`
// names (kept inside the project). Output {attachment_id (as given),
// content_base64, content_type or null, filename, size_bytes (the record's),
// task_id}.
class TaskAttachmentReadOp final : public ReadOnlyOperation {
 public:
  std::string_view name() const override { return "task.attachment.read"; }
  nlohmann::json input_schema() const override;
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
};

}  // namespace vostrel::ops::tasks
