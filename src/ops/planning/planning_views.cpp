/*
 * Turns epic, sprint and milestone front matter into JSON views. Each kind's function starts from
 * common_view's seven shared keys and assigns its own keys on top. Absent optional values become
 * null, and times and dates are formatted through timestamp. list_item and read_result wrap a
 * finished view with the file's path as text and, when given, a progress object.
 * derive_epic_progress counts the epic's indexed tasks through progress and turns done over total
 * into a percentage.
 */
#include "ops/planning/planning_views.h"

#include "fs/path_text.h"
#include "ops/planning/planning_files.h"
#include "ops/progress.h"
#include "timestamp/timestamp.h"

namespace vostrel::ops::planning {

namespace {

using Json = nlohmann::json;

// An empty optional becomes JSON null rather than dropping the key, so every view key is present.
Json text_or_null(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

Json time_or_null(const std::optional<timestamp::Timestamp>& value) {
  return value ? Json(timestamp::format_index(*value)) : Json(nullptr);
}

// Unknown front-matter keys are copied into their own object so they stay nested under "extra" and
// never sit beside the known keys.
Json extra_object(const parser::task::Extra& extra) {
  Json out = Json::object();
  for (const auto& [key, value] : extra) out[key] = value;
  return out;
}

// The keys every kind's view has.
template <class Metadata>
Json common_view(const Metadata& m) {
  // Metadata must expose these seven members. nlohmann's default object keeps its keys sorted, so
  // the output order is alphabetical whatever order the kinds assign in.
  return Json{{"created_at", time_or_null(m.created_at)},
              {"description", text_or_null(m.description)},
              {"extra", extra_object(m.extra)},
              {"id", m.id.str()},
              {"name", m.name},
              {"status", text_or_null(m.status)},
              {"updated_at", time_or_null(m.updated_at)}};
}

}  // namespace

Json epic_metadata_to_json(const parser::epic::EpicMetadata& m) {
  Json view = common_view(m);
  view["code"] = text_or_null(m.code);
  view["color"] = text_or_null(m.color);
  return view;
}

Json sprint_metadata_to_json(const parser::sprint::SprintMetadata& m) {
  Json view = common_view(m);
  // Both sprint dates are plain values, not optional, so they are always strings and never null.
  view["start_date"] = timestamp::format_date(m.start_date);
  view["end_date"] = timestamp::format_date(m.end_date);
  return view;
}

Json milestone_metadata_to_json(const parser::milestone::MilestoneMetadata& m) {
  Json view = common_view(m);
  view["date"] = timestamp::format_date(m.date);
  // parent_id is an optional identifier: its text form when set, null otherwise.
  view["parent_id"] = m.parent_id ? Json(m.parent_id->str()) : Json(nullptr);
  view["project"] = text_or_null(m.project);
  return view;
}

Json derive_epic_progress(const index::indexer::Indexer& indexer, const std::string& epic_name) {
  const auto counts = progress::count_epic_tasks(indexer, epic_name);
  // The index counts are renamed here, done to done_tasks and total to total_tasks, and
  // progress_pct is share_percent of done over total.
  return Json{{"blocked", counts.blocked},
              {"done_tasks", counts.done},
              {"in_progress", counts.in_progress},
              {"progress_pct", progress::share_percent(counts.done, counts.total)},
              {"total_tasks", counts.total}};
}

Json list_item(Json view, const std::filesystem::path& path, std::optional<Json> progress) {
  // The path is added at the view's own level, beside the metadata keys, whereas read_result nests
  // the view.
  view["path"] = fs::path_text(path);
  if (progress) view["progress"] = std::move(*progress);
  return view;
}

Json read_result(std::string_view kind, Json view, const std::string& body, const std::filesystem::path& path,
                 std::optional<Json> progress) {
  Json out{{"body", body}, {"kind", kind}, {"metadata", std::move(view)}, {"path", fs::path_text(path)}};
  if (progress) out["progress"] = std::move(*progress);
  return out;
}

}  // namespace vostrel::ops::planning
