/*
 * Reads one sprint file by id and returns it with its progress against today's UTC date. execute
 * decodes the id, loads the file through load_file, computes calendar progress from the metadata's
 * start and end dates, and packs the body, metadata view, source path and progress under kind
 * "sprint" with read_result.
 */
#include "ops/planning/sprint_read.h"

#include "json/schema.h"
#include "ops/context.h"
#include "ops/planning/planning_files.h"
#include "ops/planning/planning_views.h"
#include "ops/progress.h"

namespace vostrel::ops::planning {

const json::BoundRecord<SprintReadInput>& bound_record(std::type_identity<SprintReadInput>) {
  static const auto r = json::BoundRecord<SprintReadInput>("SprintReadInput")
                            .field("id", &SprintReadInput::id, json::Kind::string());
  return r;
}

nlohmann::json SprintReadOp::input_schema() const {
  return json::schema_document(json::record_of<SprintReadInput>());
}

Result<nlohmann::json> SprintReadOp::execute(const context::OperationContext& ctx, nlohmann::json input,
                                             AuditWriter&) const {
  auto in = json::decode_input<SprintReadInput>(input);
  if (!in) return fail(in.error());
  auto loaded = load_file<parser::sprint::SprintFile>(ctx.project.root, in->id);
  // Any load failure is returned as it is, and no progress is computed without a parsed file.
  if (!loaded) return fail(loaded.error());
  const auto& m = loaded->file.metadata;
  // The date is read on every call, so the same unchanged file reports a different day and
  // percentage on later days.
  const auto calendar = progress::calendar_progress(m.start_date, m.end_date, progress::today_utc());
  return read_result("sprint", sprint_metadata_to_json(m), loaded->file.body, loaded->source.path,
                     progress::to_json(calendar));
}

}  // namespace vostrel::ops::planning
