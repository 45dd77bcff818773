// The JSON views of the planning reads: each kind's front matter as one
// object, the epic progress object, and the two shapes around a view (a list
// item carries the view's keys at its own level, a read result nests it).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "parser/epic.h"
#include "parser/milestone.h"
#include "parser/sprint.h"

namespace vostrel::index::indexer {
class Indexer;
}

namespace vostrel::ops::planning {

// Every key always present, absent values as null, times in the "+00:00"
// form, dates as "%Y-%m-%d", unknown front-matter keys only inside `extra`.
// Epic: code, color, created_at, description, extra, id, name, status,
// updated_at.
nlohmann::json epic_metadata_to_json(const parser::epic::EpicMetadata& metadata);
// Sprint: created_at, description, end_date, extra, id, name, start_date,
// status, updated_at.
nlohmann::json sprint_metadata_to_json(const parser::sprint::SprintMetadata& metadata);
// Milestone: created_at, date, description, extra, id, name, parent_id,
// project, status, updated_at.
nlohmann::json milestone_metadata_to_json(const parser::milestone::MilestoneMetadata& metadata);

// {blocked, done_tasks, in_progress, progress_pct, total_tasks} of the
// indexed tasks whose `epic` is exactly `epic_name`. Never fails: all zeros
// when the index mutex is poisoned, 0 for a count whose statement fails.
nlohmann::json derive_epic_progress(const index::indexer::Indexer& indexer, const std::string& epic_name);

// A list item: `view` with "path" (and "progress" when given) added.
nlohmann::json list_item(nlohmann::json view, const std::filesystem::path& path,
                         std::optional<nlohmann::json> progress);

// A read result: {body, kind, metadata = view, path} and "progress" when given.
nlohmann::json read_result(std::string_view kind, nlohmann::json view, const std::string& body,
                           const std::filesystem::path& path, std::optional<nlohmann::json> progress);

}  // namespace vostrel::ops::planning
