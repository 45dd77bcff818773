/*
 * These tests cover resolve_seed_dates, which replaces "{{date}}" and "{{ts}}", and their
 * "+N"/"-N" day-offset forms, with the UTC date or second-precision UTC time of a given instant
 * shifted by N days. The fixed instant falls half a minute before midnight and carries a fraction
 * of a second, so any rounding up or use of the local zone would show as the wrong day. Lookalike
 * placeholders and offsets too large to apply are left exactly as written.
 */
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "templates/starter.h"

namespace vostrel::templates::starter {
namespace {

using namespace std::chrono;

// Half a minute before midnight UTC, with a fraction to be dropped.
const timestamp::Timestamp kNow = sys_days{2024y / March / 9} + 23h + 59min + 30s + 500ms;

// A template text and the exact text expected after resolving it against kNow.
struct Case {
  const char* text;
  const char* expected;
};

// Offsets count whole calendar days: "date-9" from 2024-03-09 lands on 2024-02-29 because 2024 is
// a leap year. "+007" reads as 7 despite its leading zeros.
TEST(ResolveSeedDates, FillsPlaceholders) {
  const Case cases[] = {
      {"{{date}}", "2024-03-09"},
      {"{{date+0}}", "2024-03-09"},
      {"{{date-0}}", "2024-03-09"},
      {"{{date+1}}", "2024-03-10"},
      {"{{date-9}}", "2024-02-29"},
      {"{{date+60}}", "2024-05-08"},
      {"{{date+007}}", "2024-03-16"},
      {"{{ts}}", "2024-03-09T23:59:30Z"},
      {"{{ts-4}}", "2024-03-05T23:59:30Z"},
      {"{{ts+1}}", "2024-03-10T23:59:30Z"},
      {"due: {{date+3}}\ncreated_at: {{ts-30}}\n", "due: 2024-03-12\ncreated_at: 2024-02-08T23:59:30Z\n"},
      {"{{{date}}}", "{2024-03-09}"},
      {"{{date}}{{date}}", "2024-03-092024-03-09"},
      {"", ""},
      {"plain text", "plain text"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_seed_dates(c.text, kNow), c.expected) << c.text;
  }
}

// Blanks, other letter case, other names, a sign with no digits, fractions, unit suffixes and a
// doubled sign all keep the text unchanged.
TEST(ResolveSeedDates, LeavesLookalikesUnchanged) {
  const char* cases[] = {
      "{{ date}}",    "{{date }}",   "{{Date}}",   "{{TS}}", "{{time}}",    "{{date+}}", "{{ts-}}",
      "{{date+1.5}}", "{{date+1d}}", "{{date 1}}", "{date}", "{{date+-1}}", "{{now}}",
  };
  for (const char* text : cases) {
    EXPECT_EQ(resolve_seed_dates(text, kNow), text);
  }
}

// The first offset overflows the date range and the second overflows any integer. In both cases
// the placeholder stays as written rather than failing.
TEST(ResolveSeedDates, OffsetsBeyondTheTimeRangeStayAsWritten) {
  const char* cases[] = {"{{date+99999999}}", "{{ts-99999999999999999999999}}"};
  for (const char* text : cases) {
    EXPECT_EQ(resolve_seed_dates(text, kNow), text);
  }
}

// The calendar date is taken in UTC, never in the local zone: at 23:59 UTC it
// is already the next day in Kiritimati (UTC+14).
TEST(ResolveSeedDates, DateIsUtcWhateverTheLocalZone) {
  // getenv may return null, so whether TZ was set is kept apart from its saved value.
  const char* previous = getenv("TZ");
  std::string saved = previous ? previous : "";
  setenv("TZ", "Pacific/Kiritimati", 1);
  // tzset makes the C library reread TZ before the call.
  tzset();
  EXPECT_EQ(resolve_seed_dates("{{date}} {{date+1}} {{ts}}", kNow),
            "2024-03-09 2024-03-10 2024-03-09T23:59:30Z");
  // TZ is restored, or unset again, so later tests in the process see the zone they started with.
  // EXPECT_EQ does not return early, so this always runs.
  if (previous) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

// Day counts before 1970 are negative. Noon on 1969-12-31 must still give that day, and "ts-1"
// keeps the time of day.
TEST(ResolveSeedDates, BeforeTheEpoch) {
  timestamp::Timestamp early = sys_days{1969y / December / 31} + 12h;
  EXPECT_EQ(resolve_seed_dates("{{date}} {{date+1}} {{ts-1}}", early),
            "1969-12-31 1970-01-01 1969-12-30T12:00:00Z");
}

}  // namespace
}  // namespace vostrel::templates::starter
