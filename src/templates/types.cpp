/*
 * Gives each template kind its text and builds the JSON of a template's metadata; any kind but Doc
 * reads as "task".
 */
#include "templates/types.h"

namespace vostrel::templates::types {

std::string_view to_string(TemplateKind kind) { return kind == TemplateKind::Doc ? "doc" : "task"; }

const json::Enumeration& template_kind_type() {
  static const json::Enumeration type = json::Enumeration("TemplateKind").values({"task", "doc"});
  return type;
}

nlohmann::json to_json(const TemplateMeta& meta) {
  nlohmann::json out{
      {"id", meta.id}, {"kind", to_string(meta.kind)}, {"label", meta.label}, {"variables", meta.variables}};
  // An absent description leaves the key out rather than writing null.
  if (meta.description) out["description"] = *meta.description;
  return out;
}

}  // namespace vostrel::templates::types
