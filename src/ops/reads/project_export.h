// "project.export": the project export text, returned whole in memory.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "json/bound_record.h"
#include "ops/operation.h"
#include "parser/task.h"
#include "project/export.h"

namespace vostrel::ops::reads {

// "json" or "ndjson", exactly (also the one-member object {"json": null}).
enum class ProjectExportFormatInput { Json, Ndjson };

const json::Enumeration& project_export_format_type();

// Task filter: absent lists filter nothing, an empty list keeps no task.
struct ProjectExportScopeInput {
  std::optional<std::vector<parser::task::TaskStatus>> statuses;
  std::optional<std::vector<std::string>> tags;
};

const json::BoundRecord<ProjectExportScopeInput>& bound_record(std::type_identity<ProjectExportScopeInput>);

struct ProjectExportInput {
  ProjectExportFormatInput format = ProjectExportFormatInput::Json;
  bool include_docs = true;  // null is refused, unlike search's flag
  std::optional<ProjectExportScopeInput> scope;
};

const json::BoundRecord<ProjectExportInput>& bound_record(std::type_identity<ProjectExportInput>);

struct ProjectExportOutput {
  std::string body;
};

const json::BoundRecord<ProjectExportOutput>& bound_record(std::type_identity<ProjectExportOutput>);

// The store's export options, field by field from the input.
project::export_::ExportOptions export_options(const ProjectExportInput& input);

// Read-only. Reads the Markdown files (never the index) and returns
// {"body": the export text}; the store's FS or PARSE error unchanged.
class ProjectExportOp final : public ReadOnlyOperation {
 public:
  std::string_view name() const override { return "project.export"; }
  nlohmann::json input_schema() const override;
  nlohmann::json output_schema() const override;
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
};

}  // namespace vostrel::ops::reads

template <>
struct vostrel::json::Value<vostrel::ops::reads::ProjectExportFormatInput> {
  static std::expected<ops::reads::ProjectExportFormatInput, std::string> from(const nlohmann::json& v) {
    return v.get_ref<const std::string&>() == "ndjson" ? ops::reads::ProjectExportFormatInput::Ndjson
                                                       : ops::reads::ProjectExportFormatInput::Json;
  }
  static nlohmann::json to(ops::reads::ProjectExportFormatInput v) {
    return v == ops::reads::ProjectExportFormatInput::Ndjson ? "ndjson" : "json";
  }
};
