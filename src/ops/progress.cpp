/*
 * Computes progress figures. These are percentage shares rounded to one decimal place, the task
 * counts of an epic taken from the index, and a sprint's calendar position from three dates.
 * calendar_progress passes its day and day count to share_percent, to_json renders that result,
 * and today_utc supplies the date that callers pass in as today.
 */
#include "ops/progress.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "index/indexer.h"
#include "index/planning_queries.h"

namespace vostrel::ops::progress {

namespace {

// A count that could not be made counts as 0.
std::int64_t or_zero(const Result<std::int64_t>& count) { return count ? *count : 0; }

}  // namespace

double share_percent(std::int64_t part, std::int64_t whole) {
  // Guards against division by zero and against a negative whole.
  if (whole < 1) return 0.0;
  // Two multiplications in this order: one by 1000 rounds some values
  // differently (23 of 80 must give 28.7).
  double share = static_cast<double>(part) / static_cast<double>(whole);
  share *= 100.0;
  share *= 10.0;
  // std::round rounds halves away from zero, and dividing by 10 restores one decimal place. For
  // example, 1 of 3 gives 33.33..., then 333.33..., rounded to 333, giving 33.3.
  return std::round(share) / 10.0;
}

EpicTaskCounts count_epic_tasks(const index::indexer::Indexer& indexer, const std::string& epic_name) {
  EpicTaskCounts counts;
  auto conn = indexer.lock();
  // When the lock cannot be taken, the counts are returned still zeroed and no query runs.
  if (!conn) return counts;
  auto& db = conn->db();
  namespace queries = index::planning_queries;
  // Each figure comes from its own query, and a failed query gives 0 for that figure alone. Tasks
  // in other statuses count only toward total.
  counts.total = or_zero(queries::count_tasks_naming(db, queries::TaskKey::Epic, epic_name));
  counts.done = or_zero(queries::count_epic_tasks_with_status(db, epic_name, "done"));
  counts.in_progress = or_zero(queries::count_epic_tasks_with_status(db, epic_name, "in-progress"));
  counts.blocked = or_zero(queries::count_epic_tasks_with_status(db, epic_name, "blocked"));
  return counts;
}

CalendarProgress calendar_progress(timestamp::Date start, timestamp::Date end, timestamp::Date today) {
  using std::chrono::sys_days;
  const sys_days s{start};
  const sys_days e{end};
  const sys_days t{today};
  CalendarProgress p;
  // Both ends are included, so a start on day 1 and an end on day 10 give 10 days. An end before
  // the start gives 1.
  p.total_days = e >= s ? (e - s).count() + 1 : 1;
  // Clamped to total_days. For a 10-day sprint, any day after the end gives day 10 and 100.0,
  // while any day before the start gives day 1 and 10.0.
  p.day = t >= s ? std::min<std::int64_t>((t - s).count() + 1, p.total_days) : 1;
  // When start <= end, exactly one of these three flags is true. With the end before the start, a
  // today lying between them is both overdue and not started.
  p.is_active = s <= t && t <= e;
  p.is_overdue = t > e;
  p.not_started = t < s;
  p.progress_pct = share_percent(p.day, p.total_days);
  return p;
}

nlohmann::json to_json(const CalendarProgress& p) {
  return nlohmann::json{{"day", p.day},
                        {"is_active", p.is_active},
                        {"is_overdue", p.is_overdue},
                        {"not_started", p.not_started},
                        {"progress_pct", p.progress_pct},
                        {"total_days", p.total_days}};
}

timestamp::Date today_utc() {
  // Flooring the current time point to whole days drops the time of day.
  return timestamp::Date{std::chrono::floor<std::chrono::days>(timestamp::now())};
}

}  // namespace vostrel::ops::progress
