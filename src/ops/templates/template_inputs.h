// The inputs of the template operations, declared once each, and the
// variables every instantiation starts from.
#pragma once

#include <map>
#include <string>
#include <type_traits>

#include "json/bound_record.h"
#include "templates/types.h"

namespace vostrel::ops::templates_ops {

using Vars = std::map<std::string, std::string>;

struct TemplateListInput {
  templates::types::TemplateKind kind = templates::types::TemplateKind::Task;
};

struct TemplateInstantiateTaskInput {
  std::string template_id;
  std::string title;
  Vars vars;
};

struct TemplateInstantiateDocInput {
  std::string template_id;
  std::string rel_path;
  std::string title;
  Vars vars;
};

const json::BoundRecord<TemplateListInput>& bound_record(std::type_identity<TemplateListInput>);
const json::BoundRecord<TemplateInstantiateTaskInput>& bound_record(
    std::type_identity<TemplateInstantiateTaskInput>);
const json::BoundRecord<TemplateInstantiateDocInput>& bound_record(
    std::type_identity<TemplateInstantiateDocInput>);

// id, title, date (today, UTC, "%Y-%m-%d") and now (UTC, whole seconds,
// "Z") from one reading of the clock, then `caller` laid over them (a
// caller name replaces a built-in one).
Vars built_in_vars(const std::string& title, const std::string& id, const Vars& caller);

}  // namespace vostrel::ops::templates_ops
