// Structured task filters, and how the filters written in a query are merged
// into the ones a caller passes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "parser/task.h"
#include "search/parser.h"
#include "timestamp/timestamp.h"

namespace vostrel::search {

// Conditions a task must meet; an empty record filters nothing.
struct SearchFilters {
  std::vector<std::string> tags;       // the task carries every one
  std::vector<std::string> assignees;  // every one is among its assignees
  std::vector<std::string> blocks;     // every one of these tasks depends on it
  std::optional<std::string> status;
  std::optional<std::string> project;  // also filters documents
  std::optional<std::string> parent_id;
  std::optional<std::uint32_t> points;
  std::optional<std::uint32_t> points_min;
  std::optional<std::uint32_t> points_max;
  std::optional<timestamp::Date> due_from;  // inclusive
  std::optional<timestamp::Date> due_to;    // inclusive
  std::optional<vostrel::parser::task::TaskPriority> priority;

  bool operator==(const SearchFilters&) const = default;
};

// The filters search applies: a copy of `caller` with the query's filters
// merged in. status, project, parent and priority keep the caller's value
// (else the first usable one in the query); assignees and blocks accumulate
// without exact repeats; due bounds are set only while empty; a readable
// points filter always overwrites (the last one wins). The tags become the
// sorted, de-duplicated, lower-cased union of both. Values that do not read
// are ignored.
SearchFilters effective_filters(const SearchFilters& caller, const parser::ParsedQuery& query);

}  // namespace vostrel::search
