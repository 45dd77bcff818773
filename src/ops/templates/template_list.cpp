/*
 * Implements "template.list". It decodes the input, asks templates::fs::list_templates for the
 * templates of the requested kind under the project root, and turns each description into JSON in
 * the order the listing returns.
 */
#include "ops/templates/template_list.h"

#include "json/schema.h"
#include "ops/context.h"
#include "ops/templates/template_inputs.h"
#include "templates/fs.h"

namespace vostrel::ops::templates_ops {

nlohmann::json TemplateListOp::input_schema() const {
  return json::schema_document(json::record_of<TemplateListInput>());
}

Result<nlohmann::json> TemplateListOp::execute(const context::OperationContext& ctx, nlohmann::json input,
                                               AuditWriter&) const {
  auto in = json::decode_input<TemplateListInput>(input);
  // An input that does not decode, or a listing that fails, returns its error as is and gives no
  // partial array.
  if (!in) return fail(in.error());
  auto listed = templates::fs::list_templates(ctx.project.root, in->kind);
  if (!listed) return fail(listed.error());
  nlohmann::json out = nlohmann::json::array();
  for (const auto& meta : *listed) out.push_back(templates::types::to_json(meta));
  return out;
}

}  // namespace vostrel::ops::templates_ops
