/*
 * Builds the JSON view of a task's front matter by copying each metadata member into an object
 * under a fixed key. Absent optionals become null through one small helper. Dates and timestamps
 * become text through the timestamp formatters, and ids through their str(). Unknown front-matter
 * keys are gathered into a separate "extra" object, so they can never overwrite a fixed key.
 * nlohmann::json keeps object members sorted by key, so the order of the assignments below does
 * not affect the output.
 */
#include "ops/task_json.h"

#include "timestamp/timestamp.h"

namespace vostrel::ops {

namespace {

// Returns JSON null for an empty optional, otherwise whatever `convert` makes of the held value;
// `convert` is only called when a value is present.
template <class T, class F>
nlohmann::json or_null(const std::optional<T>& value, F convert) {
  if (!value) return nullptr;
  return convert(*value);
}

nlohmann::json text_or_null(const std::optional<std::string>& value) {
  return or_null(value, [](const std::string& s) { return nlohmann::json(s); });
}

nlohmann::json date_or_null(const std::optional<timestamp::Date>& value) {
  return or_null(value, [](timestamp::Date d) { return nlohmann::json(timestamp::format_date(d)); });
}

nlohmann::json time_or_null(const std::optional<timestamp::Timestamp>& value) {
  return or_null(value, [](timestamp::Timestamp t) { return nlohmann::json(timestamp::format_index(t)); });
}

}  // namespace

nlohmann::json task_metadata_to_json(const parser::task::TaskMetadata& m) {
  nlohmann::json extra = nlohmann::json::object();
  // Collected first so that "extra" is always an object, an empty {} when the task has no unknown
  // keys.
  for (const auto& [key, value] : m.extra) extra[key] = value;

  nlohmann::json out = nlohmann::json::object();
  out["id"] = m.id.str();
  out["title"] = m.title;
  out["description"] = text_or_null(m.description);
  // Only the status slug is exposed, not the rest of the status value.
  out["status"] = m.status.slug;
  out["priority"] = std::string(parser::task::to_string(m.priority));
  out["story_points"] = or_null(m.story_points, [](std::uint32_t n) { return nlohmann::json(n); });
  out["parent_id"] =
      or_null(m.parent_id, [](const parser::id::EntityId& id) { return nlohmann::json(id.str()); });
  out["due"] = date_or_null(m.due);
  out["start_date"] = date_or_null(m.start_date);
  out["estimated_completion"] = date_or_null(m.estimated_completion);
  // completed_at, created_at and updated_at use the index form of the timestamp, while dates use
  // format_date.
  out["completed_at"] = time_or_null(m.completed_at);
  out["order"] = text_or_null(m.order);
  out["tags"] = m.tags;
  out["assignees"] = m.assignees;
  out["depends_on"] = m.depends_on;
  // Built as an explicit array so an empty checklist gives [] rather than null; each item goes
  // through the item type's own JSON conversion.
  out["checklist"] = nlohmann::json::array();
  for (const auto& item : m.checklist) out["checklist"].push_back(item);
  out["attachments"] = nlohmann::json::array();
  for (const auto& attachment : m.attachments) out["attachments"].push_back(attachment);
  out["project"] = text_or_null(m.project);
  out["sprint"] = text_or_null(m.sprint);
  out["epic"] = text_or_null(m.epic);
  out["created_at"] = time_or_null(m.created_at);
  out["updated_at"] = time_or_null(m.updated_at);
  out["extra"] = std::move(extra);
  return out;
}

}  // namespace vostrel::ops
