/*
 * Serializes a search hit for nlohmann's to_json lookup. Every member is written, and each
 * optional one becomes null when absent. The or_null helpers take a converter for dates,
 * timestamps, priorities and numbers.
 */
#include "search/hit.h"

namespace vostrel::search::hit {

namespace {

template <class T, class F>
nlohmann::json or_null(const std::optional<T>& value, F convert) {
  return value ? nlohmann::json(convert(*value)) : nlohmann::json(nullptr);
}

// Plain optional strings need no converter, so a call with a single argument picks this overload.
nlohmann::json or_null(const std::optional<std::string>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

nlohmann::json date_or_null(const std::optional<timestamp::Date>& date) {
  return or_null(date, [](timestamp::Date d) { return timestamp::format_date(d); });
}

}  // namespace

void to_json(nlohmann::json& out, const SearchHit& hit) {
  // Starting from an empty object discards anything already held in `out`.
  out = nlohmann::json::object();
  out["id"] = or_null(hit.id);
  out["path"] = hit.path;
  out["kind"] = hit.kind;
  out["title"] = hit.title;
  out["snippet"] = hit.snippet;
  out["score"] = hit.score;
  out["status"] = or_null(hit.status);
  out["priority"] = or_null(hit.priority, [](vostrel::parser::task::TaskPriority p) {
    return std::string(vostrel::parser::task::to_string(p));
  });
  out["due"] = date_or_null(hit.due);
  out["start_date"] = date_or_null(hit.start_date);
  out["estimated_completion"] = date_or_null(hit.estimated_completion);
  out["completed_at"] =
      or_null(hit.completed_at, [](timestamp::Timestamp t) { return timestamp::format_record(t); });
  out["order"] = or_null(hit.order);
  // The identity lambda lets the generic overload store the count as a JSON number.
  out["story_points"] = or_null(hit.story_points, [](std::uint32_t n) { return n; });
  out["parent_id"] = or_null(hit.parent_id);
  out["assignees"] = hit.assignees;
  out["checklist_total"] = hit.checklist_total;
  out["checklist_done"] = hit.checklist_done;
  out["updated_at"] = or_null(hit.updated_at);
  out["tags"] = hit.tags;
  out["sprint"] = or_null(hit.sprint);
  out["extra"] = hit.extra;
  out["matched_field"] = hit.matched_field;
}

}  // namespace vostrel::search::hit
