// What a template is: its kind, its description as listed, and the file as
// read from disk.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/record.h"
#include "json/value.h"

namespace vostrel::templates::types {

// Also the name of the kind's folder.
enum class TemplateKind { Task, Doc };

// "task" or "doc".
std::string_view to_string(TemplateKind kind);

// The enumeration "TemplateKind" with the values "task" and "doc".
const json::Enumeration& template_kind_type();

struct TemplateMeta {
  std::string id;
  TemplateKind kind = TemplateKind::Task;
  std::string label;
  std::optional<std::string> description;
  std::vector<std::string> variables;
  friend bool operator==(const TemplateMeta&, const TemplateMeta&) = default;
};

// {description?, id, kind, label, variables}: keys in byte order,
// `description` left out when absent.
nlohmann::json to_json(const TemplateMeta& meta);

struct Template {
  TemplateMeta meta;
  std::string text;  // the whole file, front matter included
};

}  // namespace vostrel::templates::types

namespace vostrel::json {

template <>
struct Value<templates::types::TemplateKind> {
  static std::expected<templates::types::TemplateKind, std::string> from(const nlohmann::json& v) {
    return v.get_ref<const std::string&>() == "doc" ? templates::types::TemplateKind::Doc
                                                    : templates::types::TemplateKind::Task;
  }
  static nlohmann::json to(templates::types::TemplateKind v) {
    return std::string(templates::types::to_string(v));
  }
};

}  // namespace vostrel::json
