/*
 * Lists every sprint file with its calendar progress, optionally keeping only the sprints running
 * today. execute decodes the input, reads all sprint files through list_files, fixes today's UTC
 * date once, then builds one list item per file from the metadata view, the file path and the
 * progress JSON.
 */
#include "ops/planning/sprint_list.h"

#include "json/schema.h"
#include "ops/context.h"
#include "ops/planning/planning_files.h"
#include "ops/planning/planning_views.h"
#include "ops/progress.h"

namespace vostrel::ops::planning {

const json::BoundRecord<SprintListInput>& bound_record(std::type_identity<SprintListInput>) {
  // Built once, on the first call, as a function-local static and reused after that; when the
  // input omits active_only it decodes as false.
  static const auto r =
      json::BoundRecord<SprintListInput>("SprintListInput")
          .field("active_only", &SprintListInput::active_only, json::Kind::boolean(), json::Default(false),
                 "When `true`, only return sprints active today (`start <= today <= end`).");
  return r;
}

nlohmann::json SprintListOp::input_schema() const {
  return json::schema_document(json::record_of<SprintListInput>());
}

Result<nlohmann::json> SprintListOp::execute(const context::OperationContext& ctx, nlohmann::json input,
                                             AuditWriter&) const {
  auto in = json::decode_input<SprintListInput>(input);
  if (!in) return fail(in.error());
  auto sprints = list_files<parser::sprint::SprintFile>(ctx.project.root);
  if (!sprints) return fail(sprints.error());
  // One date for the whole list, taken before the first file is looked at.
  const timestamp::Date today = progress::today_utc();
  nlohmann::json out = nlohmann::json::array();
  for (const auto& [path, file] : *sprints) {
    const auto& m = file.metadata;
    const auto calendar = progress::calendar_progress(m.start_date, m.end_date, today);
    // With active_only set, a sprint whose range does not contain today is skipped. For example,
    // one that ended yesterday has is_active false and is_overdue true, so it is dropped.
    if (in->active_only && !calendar.is_active) continue;
    out.push_back(list_item(sprint_metadata_to_json(m), path, progress::to_json(calendar)));
  }
  return out;
}

}  // namespace vostrel::ops::planning
