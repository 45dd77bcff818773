/*
 * Decodes an `id`, loads milestones/<id>.md through load_file and returns the read view: kind
 * "milestone", the metadata view, the body and the guarded path. No progress value is added.
 */
#include "ops/planning/milestone_read.h"

#include "json/schema.h"
#include "ops/context.h"
#include "ops/planning/planning_files.h"
#include "ops/planning/planning_views.h"

namespace vostrel::ops::planning {

const json::BoundRecord<MilestoneReadInput>& bound_record(std::type_identity<MilestoneReadInput>) {
  static const auto r = json::BoundRecord<MilestoneReadInput>("MilestoneReadInput")
                            .field("id", &MilestoneReadInput::id, json::Kind::string());
  return r;
}

nlohmann::json MilestoneReadOp::input_schema() const {
  return json::schema_document(json::record_of<MilestoneReadInput>());
}

Result<nlohmann::json> MilestoneReadOp::execute(const context::OperationContext& ctx, nlohmann::json input,
                                                AuditWriter&) const {
  auto in = json::decode_input<MilestoneReadInput>(input);
  if (!in) return fail(in.error());
  // Fails on an id that breaks the identifier rules, a missing or unreadable file, front matter
  // naming another id, or text that does not parse.
  auto loaded = load_file<parser::milestone::MilestoneFile>(ctx.project.root, in->id);
  if (!loaded) return fail(loaded.error());
  return read_result("milestone", milestone_metadata_to_json(loaded->file.metadata), loaded->file.body,
                     loaded->source.path, std::nullopt);
}

}  // namespace vostrel::ops::planning
