// The progress figures of the planning reads and the explorer tree: the
// share of done tasks of an epic and how far a sprint's dates have run. The
// operations wrap them in their own JSON shapes.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "timestamp/timestamp.h"

namespace vostrel::index::indexer {
class Indexer;
}

namespace vostrel::ops::progress {

// The share `part` of `whole` in percent with one decimal place, rounded
// half away from zero; 0.0 when `whole` is below 1.
double share_percent(std::int64_t part, std::int64_t whole);

// The indexed tasks whose `epic` holds exactly an epic's name, by status.
struct EpicTaskCounts {
  std::int64_t total = 0;
  std::int64_t done = 0;         // status "done"
  std::int64_t in_progress = 0;  // status "in-progress"
  std::int64_t blocked = 0;      // status "blocked"
};

// Counts the tasks naming `epic_name` (compared exactly, case-sensitively)
// under the index mutex. Never fails: a poisoned mutex gives all zeros, a
// statement that cannot be prepared or run gives 0 for its count alone.
EpicTaskCounts count_epic_tasks(const index::indexer::Indexer& indexer, const std::string& epic_name);

// Where `today` lies in a sprint from `start` to `end` (both included).
struct CalendarProgress {
  std::int64_t day = 1;         // 1 before the start, at most total_days
  std::int64_t total_days = 1;  // 1 when the end is before the start
  bool is_active = false;       // start <= today <= end
  bool is_overdue = false;      // today > end
  bool not_started = false;     // today < start
  double progress_pct = 0.0;    // day of total_days
};

// A pure function of the three dates.
CalendarProgress calendar_progress(timestamp::Date start, timestamp::Date end, timestamp::Date today);

// {day, is_active, is_overdue, not_started, progress_pct, total_days}.
nlohmann::json to_json(const CalendarProgress& progress);

// The current calendar date in UTC (the test clock's while one is set).
timestamp::Date today_utc();

}  // namespace vostrel::ops::progress
