// One search result, a task or a document, and its JSON form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "parser/task.h"
#include "timestamp/timestamp.h"

namespace vostrel::search::hit {

// Members in the order the serializer writes them. A document hit has no id,
// status, dates, tags or assignees and zero checklist counts.
struct SearchHit {
  std::optional<std::string> id;
  std::string path;
  std::string kind;  // "task" or "doc"
  std::string title;
  std::string snippet;
  double score = 0.0;
  std::optional<std::string> status;
  std::optional<vostrel::parser::task::TaskPriority> priority;
  std::optional<timestamp::Date> due;
  std::optional<timestamp::Date> start_date;
  std::optional<timestamp::Date> estimated_completion;
  std::optional<timestamp::Timestamp> completed_at;
  std::optional<std::string> order;
  std::optional<std::uint32_t> story_points;
  std::optional<std::string> parent_id;
  std::vector<std::string> assignees;
  std::uint32_t checklist_total = 0;
  std::uint32_t checklist_done = 0;
  std::optional<std::string> updated_at;
  std::vector<std::string> tags;
  std::optional<std::string> sprint;
  nlohmann::json extra = nlohmann::json::object();
  std::string matched_field;  // "title", "body" or "meta"
};

// All 23 members, absent values as null; dates "%Y-%m-%d", completed_at in
// the "Z" record form. As a JSON value the members sort by name.
void to_json(nlohmann::json& out, const SearchHit& hit);

}  // namespace vostrel::search::hit
