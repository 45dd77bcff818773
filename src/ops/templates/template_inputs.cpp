/*
 * Declares the JSON input records of the template operations and builds the variable map that
 * templates are rendered with. The map starts from built-in id, title, date and now values, and
 * the caller's own variables are laid over them.
 */
#include "ops/templates/template_inputs.h"

#include <chrono>

#include "timestamp/timestamp.h"

namespace vostrel::ops::templates_ops {

namespace {
using json::Default;
using json::Kind;

// Variables are a map from name to string, matching Vars; other value kinds fail decoding.
Kind vars_kind() { return Kind::map(Kind::string()); }
}  // namespace

const json::BoundRecord<TemplateListInput>& bound_record(std::type_identity<TemplateListInput>) {
  static const auto r =
      json::BoundRecord<TemplateListInput>("TemplateListInput")
          .field("kind", &TemplateListInput::kind, Kind::ref(templates::types::template_kind_type()));
  return r;
}

const json::BoundRecord<TemplateInstantiateTaskInput>& bound_record(
    std::type_identity<TemplateInstantiateTaskInput>) {
  using In = TemplateInstantiateTaskInput;
  static const auto r = json::BoundRecord<In>("TemplateInstantiateTaskInput")
                            .field("template_id", &In::template_id, Kind::string())
                            .field("title", &In::title, Kind::string())
                            .field("vars", &In::vars, vars_kind(), Default(nlohmann::json::object()));
  return r;
}

const json::BoundRecord<TemplateInstantiateDocInput>& bound_record(
    std::type_identity<TemplateInstantiateDocInput>) {
  using In = TemplateInstantiateDocInput;
  static const auto r = json::BoundRecord<In>("TemplateInstantiateDocInput")
                            .field("template_id", &In::template_id, Kind::string())
                            .field("rel_path", &In::rel_path, Kind::string())
                            .field("title", &In::title, Kind::string())
                            .field("vars", &In::vars, vars_kind(), Default(nlohmann::json::object()));
  return r;
}

Vars built_in_vars(const std::string& title, const std::string& id, const Vars& caller) {
  // One reading of the clock feeds both date and now, so near midnight they cannot fall on
  // different days.
  const auto now = timestamp::now();
  Vars vars{{"id", id},
            {"title", title},
            {"date", timestamp::format_date(std::chrono::floor<std::chrono::days>(now))},
            {"now", timestamp::format_file(now)}};
  // Caller names win and can add new ones. For example, {"title": "X"} replaces the title
  // argument, and {"team": "Y"} adds a team variable.
  for (const auto& [name, value] : caller) vars[name] = value;
  return vars;
}

}  // namespace vostrel::ops::templates_ops
