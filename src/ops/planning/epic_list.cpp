/*
 * Decodes the optional status filter, then lists and parses the epic files under the project root.
 * Each epic that is kept becomes one list item: the epic view, its guarded path, and progress
 * derived from the indexer. The indexer is not asked for the list itself; only files on disk
 * appear.
 */
#include "ops/planning/epic_list.h"

#include "json/schema.h"
#include "ops/context.h"
#include "ops/planning/planning_files.h"
#include "ops/planning/planning_views.h"

namespace vostrel::ops::planning {

const json::BoundRecord<EpicListInput>& bound_record(std::type_identity<EpicListInput>) {
  static const auto r = json::BoundRecord<EpicListInput>("EpicListInput")
                            .field("status", &EpicListInput::status,
                                   json::Kind::optional(json::Kind::string()), json::Default(nullptr),
                                   "Optional status filter — only return epics with this status value.");
  return r;
}

nlohmann::json EpicListOp::input_schema() const {
  return json::schema_document(json::record_of<EpicListInput>());
}

Result<nlohmann::json> EpicListOp::execute(const context::OperationContext& ctx, nlohmann::json input,
                                           AuditWriter&) const {
  auto in = json::decode_input<EpicListInput>(input);
  if (!in) return fail(in.error());
  auto epics = list_files<parser::epic::EpicFile>(ctx.project.root);
  if (!epics) return fail(epics.error());
  nlohmann::json out = nlohmann::json::array();
  for (const auto& [path, file] : *epics) {
    const auto& m = file.metadata;
    // An absent filter keeps every epic. A given filter compares two optionals, so an epic with no
    // status is dropped by a filter of any text, even an empty one.
    if (in->status && m.status != in->status) continue;
    // Progress is looked up by the epic's name, not by its id or path.
    out.push_back(list_item(epic_metadata_to_json(m), path, derive_epic_progress(ctx.indexer, m.name)));
  }
  return out;
}

}  // namespace vostrel::ops::planning
