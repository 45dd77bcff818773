/*
 * Implements the "theme.list" read. The input is never decoded. execute asks the themes filesystem
 * module for the summaries under the project root and encodes each one into a JSON array, in the
 * order they are returned. A listing error fails the call unchanged.
 */
#include "ops/reads/theme_list.h"

#include "json/schema.h"
#include "ops/context.h"
#include "themes/fs.h"

namespace vostrel::ops::reads {

const json::BoundRecord<ThemeListInput>& bound_record(std::type_identity<ThemeListInput>) {
  static const auto r = json::BoundRecord<ThemeListInput>("ThemeListInput");
  return r;
}

nlohmann::json ThemeListOp::input_schema() const {
  return json::schema_document(json::record_of<ThemeListInput>());
}

Result<nlohmann::json> ThemeListOp::execute(const context::OperationContext& ctx, nlohmann::json /*input*/,
                                            AuditWriter& /*audit*/) const {
  auto themes = themes::fs::list_themes(ctx.project.root);
  if (!themes) return fail(themes.error());
  nlohmann::json out = nlohmann::json::array();
  for (const auto& summary : *themes) out.push_back(json::encode(summary));
  return out;
}

}  // namespace vostrel::ops::reads
