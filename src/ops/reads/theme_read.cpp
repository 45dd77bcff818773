/*
 * Implements "theme.read". execute decodes {id} and reads that theme with themes::fs::read_theme
 * under the project root. It returns the encoded manifest. A decoding error, or any read error
 * including an unknown id, fails the call unchanged.
 */
#include "ops/reads/theme_read.h"

#include "json/schema.h"
#include "ops/context.h"
#include "themes/fs.h"

namespace vostrel::ops::reads {

const json::BoundRecord<ThemeReadInput>& bound_record(std::type_identity<ThemeReadInput>) {
  static const auto r = json::BoundRecord<ThemeReadInput>("ThemeReadInput")
                            .field("id", &ThemeReadInput::id, json::Kind::string());
  return r;
}

nlohmann::json ThemeReadOp::input_schema() const {
  return json::schema_document(json::record_of<ThemeReadInput>());
}

Result<nlohmann::json> ThemeReadOp::execute(const context::OperationContext& ctx, nlohmann::json input,
                                            AuditWriter& /*audit*/) const {
  auto in = json::decode_input<ThemeReadInput>(input);
  if (!in) return fail(in.error());
  auto theme = themes::fs::read_theme(ctx.project.root, in->id);
  if (!theme) return fail(theme.error());
  return json::encode(*theme);
}

}  // namespace vostrel::ops::reads
