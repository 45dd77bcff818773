/*
 * Decodes optional date bounds and a parent filter, then lists and parses every milestone file. It
 * keeps those that pass every given filter, each as the milestone view with its path and no
 * progress value. Filtering happens on parsed front matter only; the indexer is not consulted.
 */
#include "ops/planning/milestone_list.h"

#include <chrono>

#include "json/schema.h"
#include "ops/context.h"
#include "ops/planning/planning_files.h"
#include "ops/planning/planning_views.h"

namespace vostrel::ops::planning {

namespace {

using json::Default;
using json::Kind;
using Input = MilestoneListInput;

// True when the milestone passes every given filter; an absent filter passes everything.
bool keeps(const Input& in, const parser::milestone::MilestoneMetadata& m) {
  using std::chrono::sys_days;
  // Dates compare as sys_days, and only strictly earlier or later dates are dropped, so both
  // bounds are inclusive. With `after` equal to `before`, only milestones on that one day are
  // kept; with `after` later than `before`, none are.
  if (in.after && sys_days(m.date) < sys_days(*in.after)) return false;
  if (in.before && sys_days(m.date) > sys_days(*in.before)) return false;
  // The filter is raw text compared with the parsed parent's str(), so it must match exactly. A
  // milestone with no parent fails any parent filter.
  if (in.parent_id && (!m.parent_id || m.parent_id->str() != *in.parent_id)) return false;
  return true;
}

}  // namespace

const json::BoundRecord<Input>& bound_record(std::type_identity<Input>) {
  static const auto r =
      json::BoundRecord<Input>("MilestoneListInput")
          .field("after", &Input::after, Kind::optional(Kind::date()), Default(nullptr),
                 "Optional inclusive lower bound on milestone `date`.")
          .field("before", &Input::before, Kind::optional(Kind::date()), Default(nullptr),
                 "Optional inclusive upper bound on milestone `date`.")
          .field("parent_id", &Input::parent_id, Kind::optional(Kind::string()), Default(nullptr),
                 "Optional parent (epic/task) filter — only milestones under this id.");
  return r;
}

nlohmann::json MilestoneListOp::input_schema() const {
  return json::schema_document(json::record_of<Input>());
}

Result<nlohmann::json> MilestoneListOp::execute(const context::OperationContext& ctx, nlohmann::json input,
                                                AuditWriter&) const {
  auto in = json::decode_input<Input>(input);
  if (!in) return fail(in.error());
  auto milestones = list_files<parser::milestone::MilestoneFile>(ctx.project.root);
  if (!milestones) return fail(milestones.error());
  nlohmann::json out = nlohmann::json::array();
  for (const auto& [path, file] : *milestones) {
    if (!keeps(*in, file.metadata)) continue;
    // Milestones get std::nullopt where epics get derived progress.
    out.push_back(list_item(milestone_metadata_to_json(file.metadata), path, std::nullopt));
  }
  return out;
}

}  // namespace vostrel::ops::planning
