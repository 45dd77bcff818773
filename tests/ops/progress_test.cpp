// The progress arithmetic shared by the planning reads and the explorer:
// the one-decimal share and a sprint's calendar position.
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "ops/progress.h"

namespace vostrel::ops::progress {
namespace {

timestamp::Date date(const char* text) { return *timestamp::parse_date(text); }

TEST(SharePercent, OneDecimalHalfAwayFromZero) {
  const std::tuple<int, int, double> cases[] = {
      {1, 3, 33.3},  {2, 3, 66.7},  {23, 80, 28.7}, {1, 16, 6.3}, {0, 0, 0.0},  {5, 0, 0.0},
      {3, 3, 100.0}, {4, 4, 100.0}, {10, 14, 71.4}, {0, 7, 0.0},  {1, 14, 7.1}, {8, 14, 57.1},
  };
  for (const auto& [part, whole, expected] : cases) {
    EXPECT_EQ(share_percent(part, whole), expected) << part << "/" << whole;
  }
}

TEST(CalendarProgress, PlacesTodayInTheSprint) {
  struct Case {
    const char* start;
    const char* end;
    const char* today;
    const char* json;
  };
  const Case cases[] = {
      // A 14-day sprint: before, on the first day, inside, on the last day, after.
      {"2024-03-01", "2024-03-14", "2024-02-25",
       R"({"day":1,"is_active":false,"is_overdue":false,"not_started":true,"progress_pct":7.1,"total_days":14})"},
      {"2024-03-01", "2024-03-14", "2024-03-01",
       R"({"day":1,"is_active":true,"is_overdue":false,"not_started":false,"progress_pct":7.1,"total_days":14})"},
      {"2024-03-01", "2024-03-14", "2024-03-08",
       R"({"day":8,"is_active":true,"is_overdue":false,"not_started":false,"progress_pct":57.1,"total_days":14})"},
      {"2024-03-01", "2024-03-14", "2024-03-14",
       R"({"day":14,"is_active":true,"is_overdue":false,"not_started":false,"progress_pct":100.0,"total_days":14})"},
      {"2024-03-01", "2024-03-14", "2024-03-20",
       R"({"day":14,"is_active":false,"is_overdue":true,"not_started":false,"progress_pct":100.0,"total_days":14})"},
      // One day.
      {"2024-03-05", "2024-03-05", "2024-03-05",
       R"({"day":1,"is_active":true,"is_overdue":false,"not_started":false,"progress_pct":100.0,"total_days":1})"},
      // Day 23 of 80 rounds down; day 1 of 16 away from zero.
      {"2024-01-01", "2024-03-20", "2024-01-23",
       R"({"day":23,"is_active":true,"is_overdue":false,"not_started":false,"progress_pct":28.7,"total_days":80})"},
      {"2024-01-01", "2024-01-16", "2024-01-01",
       R"({"day":1,"is_active":true,"is_overdue":false,"not_started":false,"progress_pct":6.3,"total_days":16})"},
      // An end before the start: one day, never active; between the two
      // dates both overdue and not started.
      {"2024-03-10", "2024-03-01", "2024-03-05",
       R"({"day":1,"is_active":false,"is_overdue":true,"not_started":true,"progress_pct":100.0,"total_days":1})"},
      {"2024-03-10", "2024-03-01", "2024-03-10",
       R"({"day":1,"is_active":false,"is_overdue":true,"not_started":false,"progress_pct":100.0,"total_days":1})"},
      // Across a leap day and a year end.
      {"2024-02-28", "2024-03-01", "2024-02-29",
       R"({"day":2,"is_active":true,"is_overdue":false,"not_started":false,"progress_pct":66.7,"total_days":3})"},
      {"2023-12-31", "2024-01-02", "2024-01-02",
       R"({"day":3,"is_active":true,"is_overdue":false,"not_started":false,"progress_pct":100.0,"total_days":3})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_json(calendar_progress(date(c.start), date(c.end), date(c.today))).dump(), c.json)
        << c.start << ".." << c.end << " today " << c.today;
  }
}

TEST(CalendarProgress, TodayIsTheUtcDateOfTheClock) {
  for (const auto& [now, today] :
       {std::pair{"2024-02-29T23:59:59Z", "2024-02-29"}, std::pair{"2024-03-01T00:00:00Z", "2024-03-01"},
        std::pair{"2024-02-29T23:30:00-05:00", "2024-03-01"}}) {
    const auto t = *timestamp::parse_rfc3339(now);
    timestamp::ScopedClock clock([t] { return t; });
    EXPECT_EQ(timestamp::format_date(today_utc()), today) << now;
  }
}

}  // namespace
}  // namespace vostrel::ops::progress
