/*
 * Defines the JSON records and the format enumeration for "project.export", each built once on
 * first use. execute decodes the input, maps it through export_options, and asks the project store
 * to export ctx.project. It wraps the returned text as {"body": ...}. A decoding error or a store
 * error fails the call as it comes.
 */
#include "ops/reads/project_export.h"

#include "json/schema.h"
#include "ops/context.h"

namespace vostrel::ops::reads {

const json::Enumeration& project_export_format_type() {
  // Only these two spellings are listed. The header's Value<ProjectExportFormatInput> maps
  // "ndjson" to Ndjson and any other string to Json.
  static const json::Enumeration e = json::Enumeration("ProjectExportFormatInput").values({"json", "ndjson"});
  return e;
}

const json::BoundRecord<ProjectExportScopeInput>& bound_record(std::type_identity<ProjectExportScopeInput>) {
  using S = ProjectExportScopeInput;
  // Both lists default to null, so a scope given as {} decodes to a scope whose lists are both
  // absent.
  static const auto r =
      json::BoundRecord<S>("ProjectExportScopeInput")
          .field("statuses", &S::statuses,
                 json::Kind::optional(json::Kind::list(json::Kind::ref(parser::task::task_status_type()))),
                 json::Default(nullptr))
          .field("tags", &S::tags, json::Kind::optional(json::Kind::list(json::Kind::string())),
                 json::Default(nullptr));
  return r;
}

const json::BoundRecord<ProjectExportInput>& bound_record(std::type_identity<ProjectExportInput>) {
  using I = ProjectExportInput;
  // format is the only field here without a Default. include_docs defaults to true and scope to
  // null.
  static const auto r =
      json::BoundRecord<I>("ProjectExportInput")
          .field("format", &I::format, json::Kind::ref(project_export_format_type()))
          .field("include_docs", &I::include_docs, json::Kind::boolean(), json::Default(true))
          .field("scope", &I::scope,
                 json::Kind::optional(json::Kind::ref(json::record_of<ProjectExportScopeInput>())),
                 json::Default(nullptr));
  return r;
}

const json::BoundRecord<ProjectExportOutput>& bound_record(std::type_identity<ProjectExportOutput>) {
  static const auto r = json::BoundRecord<ProjectExportOutput>("ProjectExportOutput")
                            .field("body", &ProjectExportOutput::body, json::Kind::string(),
                                   "Full export body as text (JSON pretty-printed, or NDJSON one row\n"
                                   "per line). Callers route it to disk through the desktop front end's\n"
                                   "file-saving command, which owns the platform save dialog.");
  return r;
}

project::export_::ExportOptions export_options(const ProjectExportInput& input) {
  project::export_::ExportOptions options;
  options.format = input.format == ProjectExportFormatInput::Ndjson ? project::export_::ExportFormat::Ndjson
                                                                    : project::export_::ExportFormat::Json;
  options.include_docs = input.include_docs;
  if (input.scope) {
    project::export_::ExportScope scope;
    // emplace runs before the loop, so an empty input list becomes a present, empty list of slugs
    // rather than an absent one. An absent list and an empty list keep their different meanings.
    if (input.scope->statuses) {
      scope.statuses.emplace();
      // The store filters by status slug, so only each status's slug is passed on.
      for (const auto& status : *input.scope->statuses) scope.statuses->push_back(status.slug);
    }
    // Tags are copied as they are: absent stays absent, and [] stays an empty list.
    scope.tags = input.scope->tags;
    options.scope = std::move(scope);
  }
  return options;
}

nlohmann::json ProjectExportOp::input_schema() const {
  return json::schema_document(json::record_of<ProjectExportInput>());
}

nlohmann::json ProjectExportOp::output_schema() const {
  return json::schema_document(json::record_of<ProjectExportOutput>());
}

Result<nlohmann::json> ProjectExportOp::execute(const context::OperationContext& ctx, nlohmann::json input,
                                                AuditWriter& /*audit*/) const {
  auto decoded = json::decode_input<ProjectExportInput>(input);
  if (!decoded) return fail(decoded.error());
  // The text is built in memory and moved whole into ProjectExportOutput::body.
  auto body = project::export_::export_project(ctx.project, export_options(*decoded));
  if (!body) return fail(body.error());
  return json::encode(ProjectExportOutput{std::move(*body)});
}

}  // namespace vostrel::ops::reads
