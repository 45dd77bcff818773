#include "project/schema.h"

#include "json/reader.h"
#include "json/writer.h"
#include "project/ordered_json.h"

namespace vostrel::project::schema {
namespace {

using Ordered = nlohmann::ordered_json;

bool any_counter(const Counters& c) { return c.task || c.epic || c.sprint || c.milestone; }

// Builds one record shape for both the file (declared order) and the JSON
// value (byte order): J is nlohmann::ordered_json or nlohmann::json.
template <class J>
J status_value(const StatusDef& s) {
  J out = J::object();
  out["id"] = s.id;
  if (s.label) out["label"] = *s.label;
  if (s.color) out["color"] = *s.color;
  if (s.icon) out["icon"] = *s.icon;
  return out;
}

template <class J>
J custom_field_value(const CustomField& f) {
  J out = J::object();
  out["id"] = f.id;
  out["label"] = f.label;
  out["kind"] = std::string(to_string(f.kind));
  out["options"] = f.options;
  out["required"] = f.required;
  return out;
}

template <class J>
J counters_value(const Counters& c) {
  J out = J::object();
  out["task"] = c.task;
  out["epic"] = c.epic;
  out["sprint"] = c.sprint;
  out["milestone"] = c.milestone;
  return out;
}

template <class J>
J record_value(const ProjectFile& r, J settings) {
  J out = J::object();
  out["id"] = uuid::to_string(r.id);
  out["name"] = r.name;
  out["created_at"] = timestamp::format_record(r.created_at);
  out["settings"] = std::move(settings);
  J fields = J::array();
  for (const auto& f : r.custom_fields) fields.push_back(custom_field_value<J>(f));
  out["custom_fields"] = std::move(fields);
  J statuses = J::array();
  for (const auto& s : r.statuses) statuses.push_back(status_value<J>(s));
  out["statuses"] = std::move(statuses);
  if (r.image) out["image"] = *r.image;
  if (any_counter(r.counters)) out["counters"] = counters_value<J>(r.counters);
  out["schema_version"] = r.schema_version;
  return out;
}

StatusDef status_from_fields(const json::Fields& f) {
  return StatusDef{f.string("id"), f.opt_string("label"), f.opt_string("color"), f.opt_string("icon")};
}

CustomField custom_field_from_fields(const json::Fields& f) {
  CustomField out;
  out.id = f.string("id");
  out.label = f.string("label");
  // Decoding has normalised the kind to one of the five names.
  out.kind = deserialize_field_kind(f.value("kind")).value_or(CustomFieldKind::Text);
  out.options = f.strings("options");
  out.required = f.boolean("required");
  return out;
}

ProjectFile record_from_fields(const json::Fields& f) {
  ProjectFile r;
  r.id = f.uuid("id");
  r.name = f.string("name");
  r.created_at = f.time("created_at");
  r.settings = f.value("settings");
  for (const auto& field : f.records("custom_fields")) r.custom_fields.push_back(custom_field_from_fields(field));
  for (const auto& status : f.records("statuses")) r.statuses.push_back(status_from_fields(status));
  r.image = f.opt_string("image");
  const json::Fields counters = f.record("counters");
  r.counters = Counters{counters.number("task"), counters.number("epic"), counters.number("sprint"),
                        counters.number("milestone")};
  r.schema_version = static_cast<std::uint32_t>(f.number("schema_version"));
  return r;
}

template <class T>
std::expected<std::vector<T>, std::string> list_from_json(const json::Record& record,
                                                          T (*convert)(const json::Fields&),
                                                          const nlohmann::json& value) {
  auto decoded = json::decode_value(json::Kind::list(json::Kind::ref(record)), value);
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  std::vector<T> out;
  out.reserve(decoded->size());
  for (const auto& item : *decoded) out.push_back(convert(json::Fields(item)));
  return out;
}

}  // namespace

Result<std::string> serialize_project_file(const ProjectFile& record) {
  return json::pretty(record_value<Ordered>(record, to_ordered(record.settings)));
}

nlohmann::json project_file_to_json(const ProjectFile& record) {
  return record_value<nlohmann::json>(record, record.settings);
}

std::expected<ProjectFile, std::string> parse_project_file(std::string_view bytes) {
  auto fields = project_file_record().decode_text(bytes);
  if (!fields) return std::unexpected(std::move(fields.error()));
  return record_from_fields(*fields);
}

std::expected<StatusDef, std::string> status_def_from_json(const nlohmann::json& value) {
  auto fields = status_def_record().decode(value);
  if (!fields) return std::unexpected(std::move(fields.error()));
  return status_from_fields(*fields);
}

std::expected<std::vector<StatusDef>, std::string> status_defs_from_json(const nlohmann::json& value) {
  return list_from_json<StatusDef>(status_def_record(), status_from_fields, value);
}

std::expected<CustomField, std::string> custom_field_from_json(const nlohmann::json& value) {
  auto fields = custom_field_record().decode(value);
  if (!fields) return std::unexpected(std::move(fields.error()));
  return custom_field_from_fields(*fields);
}

std::expected<std::vector<CustomField>, std::string> custom_fields_from_json(
    const nlohmann::json& value) {
  return list_from_json<CustomField>(custom_field_record(), custom_field_from_fields, value);
}

nlohmann::json status_def_to_json(const StatusDef& status) { return status_value<nlohmann::json>(status); }

nlohmann::json custom_field_to_json(const CustomField& field) {
  return custom_field_value<nlohmann::json>(field);
}

}  // namespace vostrel::project::schema
