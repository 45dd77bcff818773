/*
 * Builds the two JSON forms of the project record from one set of templates:
 * serialize_project_file fills an ordered_json, which keeps members in insertion order, and prints
 * it with json::pretty. project_file_to_json fills a plain nlohmann::json, whose keys sort by
 * bytes. parse_project_file hands the bytes to the ProjectFile record description. Because both
 * writers share record_value, they always agree on which members appear.
 */
#include "project/schema.h"

#include "json/writer.h"
#include "project/ordered_json.h"

namespace vostrel::project::schema {
namespace {

using Ordered = nlohmann::ordered_json;

// An all-zero block is left out of the record, and reading it back restores zeros through the
// Counters defaults, so the record round-trips unchanged.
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
  // When any counter is non-zero, all four are written, not only the non-zero ones.
  if (any_counter(r.counters)) out["counters"] = counters_value<J>(r.counters);
  out["schema_version"] = r.schema_version;
  return out;
}

}  // namespace

Result<std::string> serialize_project_file(const ProjectFile& record) {
  // Settings are held as a plain json object, so to_ordered copies them into the ordered type
  // before they can sit inside an ordered document.
  return json::pretty(record_value<Ordered>(record, to_ordered(record.settings)));
}

nlohmann::json project_file_to_json(const ProjectFile& record) {
  return record_value<nlohmann::json>(record, record.settings);
}

std::expected<ProjectFile, std::string> parse_project_file(std::string_view bytes) {
  return json::record_of<ProjectFile>().decode_file_text(bytes);
}

}  // namespace vostrel::project::schema
