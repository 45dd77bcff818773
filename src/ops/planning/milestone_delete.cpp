/*
 * Binds the delete input's `id` and gives the milestone's output step for the shared delete flow.
 * The output is the removed id and its path as text; the removed file is not parsed and no task is
 * looked up.
 */
#include "ops/planning/milestone_delete.h"

#include "fs/path_text.h"

namespace vostrel::ops::planning {

const json::BoundRecord<MilestoneDeleteInput>& bound_record(std::type_identity<MilestoneDeleteInput>) {
  static const auto r = json::BoundRecord<MilestoneDeleteInput>("MilestoneDeleteInput")
                            .field("id", &MilestoneDeleteInput::id, json::Kind::string());
  return r;
}

Result<nlohmann::json> MilestoneDelete::output(const context::OperationContext&, const EntityText& removed) {
  return json::encode(EntityPathOutput{removed.id.str(), fs::path_text(removed.path)});
}

}  // namespace vostrel::ops::planning
