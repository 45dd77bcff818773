/*
 * Decodes an `id`, loads epics/<id>.md through load_file and returns the read view with the
 * guarded path and progress derived from the indexer by the epic's name. The file's body is passed
 * through as stored.
 */
#include "ops/planning/epic_read.h"

#include "json/schema.h"
#include "ops/context.h"
#include "ops/planning/planning_files.h"
#include "ops/planning/planning_views.h"

namespace vostrel::ops::planning {

const json::BoundRecord<EpicReadInput>& bound_record(std::type_identity<EpicReadInput>) {
  static const auto r =
      json::BoundRecord<EpicReadInput>("EpicReadInput").field("id", &EpicReadInput::id, json::Kind::string());
  return r;
}

nlohmann::json EpicReadOp::input_schema() const {
  return json::schema_document(json::record_of<EpicReadInput>());
}

Result<nlohmann::json> EpicReadOp::execute(const context::OperationContext& ctx, nlohmann::json input,
                                           AuditWriter&) const {
  auto in = json::decode_input<EpicReadInput>(input);
  if (!in) return fail(in.error());
  // load_file fails on an id that breaks the identifier rules, a missing or unreadable file, front
  // matter naming another id, or text that does not parse.
  auto loaded = load_file<parser::epic::EpicFile>(ctx.project.root, in->id);
  if (!loaded) return fail(loaded.error());
  const auto& file = loaded->file;
  return read_result("epic", epic_metadata_to_json(file.metadata), file.body, loaded->source.path,
                     derive_epic_progress(ctx.indexer, file.metadata.name));
}

}  // namespace vostrel::ops::planning
