/*
 * Checks the timestamp module's text forms, its RFC 3339 and date readers, the start-of-day
 * conversion and the replaceable clock. Most tests build instants from one base time through at()
 * and compare the results with literal strings or instants. Refusals are compared by their exact
 * reason text. The clock test depends on nesting: each ScopedClock restores the clock it replaced
 * when its scope ends.
 */
#include "timestamp/timestamp.h"

#include <gtest/gtest.h>

namespace vostrel::timestamp {
namespace {

using namespace std::chrono;

// 2024-03-09T14:05:00Z plus `ns` nanoseconds.
Timestamp at(std::int64_t ns = 0) {
  // Adding nanoseconds directly shows that Timestamp keeps nanosecond resolution. For example,
  // at(1'500'000) is 14:05:00.0015 on the base day.
  return Timestamp(sys_days(2024y / March / 9) + 14h + 5min) + nanoseconds(ns);
}

// The record form writes 0, 3, 6 or 9 fraction digits, using the fewest that hold the fraction
// exactly. For 1'500'000 ns, three digits would lose the 500 ns, so it prints .001500. For 1 ns it
// needs all nine. A zero fraction prints no dot at all.
TEST(Formats, FractionIsTheFewestExactOf369DigitsAndFileFormDropsIt) {
  struct Case {
    std::int64_t ns;
    const char* record;
  };
  const Case cases[] = {
      {0, "2024-03-09T14:05:00Z"},
      {250'000'000, "2024-03-09T14:05:00.250Z"},
      {1'000'000, "2024-03-09T14:05:00.001Z"},
      {1'500'000, "2024-03-09T14:05:00.001500Z"},
      {1'000, "2024-03-09T14:05:00.000001Z"},
      {1, "2024-03-09T14:05:00.000000001Z"},
      {999'999'999, "2024-03-09T14:05:00.999999999Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ns);
    EXPECT_EQ(format_record(at(c.ns)), c.record);
    std::string index = c.record;
    // Swapping the final Z for +00:00 turns each record string into the expected index string. For
    // example, ...00.250Z becomes ...00.250+00:00.
    index.replace(index.size() - 1, 1, "+00:00");
    EXPECT_EQ(format_index(at(c.ns)), index);
    // Dropped, not rounded: .999999999 stays in the same second.
    EXPECT_EQ(format_file(at(c.ns)), "2024-03-09T14:05:00Z");
  }
}

// The instant lies half a second before the epoch. The file form floors to 23:59:59 rather than
// truncating toward zero, which would give 00:00:00 on the next day.
TEST(Formats, InstantsBeforeTheEpochDropTheFractionDownwards) {
  const Timestamp t = Timestamp(sys_days(1969y / December / 31) + 23h + 59min + 59s) + 500ms;
  EXPECT_EQ(format_file(t), "1969-12-31T23:59:59Z");
  EXPECT_EQ(format_record(t), "1969-12-31T23:59:59.500Z");
}

// Years 0 through 9999 are zero-padded to four digits. A negative year gets a minus sign and the
// same padding. Years above 9999 get a leading plus sign.
TEST(Formats, DatesArePaddedAndSignedOutsideFourDigits) {
  EXPECT_EQ(format_date(2024y / March / 9), "2024-03-09");
  EXPECT_EQ(format_date(year(5) / 1 / 2), "0005-01-02");
  EXPECT_EQ(format_date(year(-1) / 1 / 2), "-0001-01-02");
  EXPECT_EQ(format_date(year(10000) / 1 / 2), "+10000-01-02");
}

// Offsets are subtracted to reach UTC. 16:05+02:00 and 12:35-01:30 both give 14:05Z, and
// 00:05+10:00 on the 10th falls back to the 9th. A lowercase z is accepted, and second 60 folds
// into the next minute.
TEST(Rfc3339, AcceptsOffsetsAndFractionsAndConvertsToUtc) {
  struct Case {
    const char* text;
    Timestamp expected;
  };
  const Case cases[] = {
      {"2024-03-09T14:05:00Z", at()},
      {"2024-03-09T14:05:00z", at()},
      {"2024-03-09T16:05:00+02:00", at()},
      {"2024-03-09T12:35:00-01:30", at()},
      {"2024-03-09T14:05:00-00:00", at()},
      {"2024-03-10T00:05:00+10:00", at()},
      {"2024-03-09T14:05:00.5Z", at(500'000'000)},
      {"2024-03-09T14:05:00.123456789Z", at(123'456'789)},
      {"2024-03-09T14:05:00.000000001+00:00", at(1)},
      {"2024-03-09T14:04:60Z", at()},  // leap second: the next minute's first second
      {"1970-01-01T00:00:00Z", Timestamp{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto t = parse_rfc3339(c.text);
    ASSERT_TRUE(t.has_value()) << t.error();
    EXPECT_EQ(*t, c.expected);
  }
}

// The reasons fall into four groups. A value that stops early gives premature end of input. A
// wrong character where one is required gives invalid characters; this covers a tenth fraction
// digit and an offset without a colon. Anything after a complete value gives trailing input.
// Fields that parse but name no representable instant give out of range, including years outside
// 64-bit nanoseconds.
TEST(Rfc3339, RefusesWithTheDateReaderReasons) {
  struct Case {
    const char* text;
    const char* reason;
  };
  const Case cases[] = {
      {"yesterday", "input contains invalid characters"},
      {"", "premature end of input"},
      {"2024-03-09", "premature end of input"},
      {"2024-03-09T14:05", "premature end of input"},
      {"2024-03-09T14:05:00", "premature end of input"},
      {"2024-03-09 14:05:00Z", "input contains invalid characters"},
      {"2024-03-09t14:05:00Z", "input contains invalid characters"},
      {"2024-03-09T14:05:00.Z", "input contains invalid characters"},
      {"2024-03-09T14:05:00.1234567890Z", "input contains invalid characters"},
      {"2024-03-09T14:05:00+0200", "input contains invalid characters"},
      {"2024-3-09T14:05:00Z", "input contains invalid characters"},
      {"2024-03-09T14:05:00Zx", "trailing input"},
      {"2024-03-09T14:05:00Z ", "trailing input"},
      {"2024-02-30T14:05:00Z", "input is out of range"},
      {"2024-13-01T14:05:00Z", "input is out of range"},
      {"2024-03-09T24:00:00Z", "input is out of range"},
      {"2024-03-09T14:60:00Z", "input is out of range"},
      {"2024-03-09T14:05:61Z", "input is out of range"},
      {"2024-03-09T14:05:00+24:00", "input is out of range"},
      {"2262-04-12T00:00:00Z", "input is out of range"},  // beyond 64-bit nanoseconds
      {"1677-09-21T00:00:00Z", "input is out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto t = parse_rfc3339(c.text);
    ASSERT_FALSE(t.has_value());
    EXPECT_EQ(t.error(), c.reason);
  }
}

// The lenient reader differs only in the date-time separator: it takes a blank, t or T. An
// underscore is still refused.
TEST(Rfc3339, LenientAlsoTakesABlankOrSmallT) {
  EXPECT_EQ(parse_rfc3339_lenient("2024-03-09 14:05:00Z"), at());
  EXPECT_EQ(parse_rfc3339_lenient("2024-03-09t16:05:00+02:00"), at());
  EXPECT_EQ(parse_rfc3339_lenient("2024-03-09T14:05:00.25Z"), at(250'000'000));
  EXPECT_EQ(parse_rfc3339_lenient("2024-03-09_14:05:00Z").error(), "input contains invalid characters");
}

// Record and index output both parse back to the same instant, including fractions that need six
// or nine digits.
TEST(Rfc3339, RecordFormReadsBackExactly) {
  for (std::int64_t ns : {0LL, 1LL, 1'500LL, 250'000'000LL, 999'999'999LL}) {
    EXPECT_EQ(parse_rfc3339(format_record(at(ns))), at(ns));
    EXPECT_EQ(parse_rfc3339(format_index(at(ns))), at(ns));
  }
}

// The date reader is looser than the RFC 3339 reader. It takes one-digit months and days and
// signed years, and skips blanks before numbers. A two-digit year is taken literally as year 24,
// not 2024.
TEST(DateReader, AcceptsTheDateLibraryForms) {
  struct Case {
    const char* text;
    Date expected;
  };
  const Case cases[] = {
      {"2024-03-09", 2024y / March / 9},         {"2024-3-9", 2024y / March / 9},
      {"2024-02-29", 2024y / February / 29},     {"24-03-09", year(24) / March / 9},
      {"+12024-03-09", year(12024) / March / 9}, {"-0044-03-15", year(-44) / March / 15},
      {" 2024- 03-09", 2024y / March / 9},  // blanks before numbers are skipped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto d = parse_date(c.text);
    ASSERT_TRUE(d.has_value()) << d.error();
    EXPECT_EQ(*d, c.expected);
  }
}

// An unsigned five-digit year is refused as invalid characters, while a signed one reads but is
// out of range. Extra digits after the day count as trailing input.
TEST(DateReader, RefusesWithTheFixedReasons) {
  struct Case {
    const char* text;
    const char* reason;
  };
  const Case cases[] = {
      {"2024-02-30", "input is out of range"},
      {"2023-02-29", "input is out of range"},
      {"2024-13-01", "input is out of range"},
      {"2024-00-10", "input is out of range"},
      {"2024-01-00", "input is out of range"},
      {"+99999-01-01", "input is out of range"},
      {"2024-01-05T10:00:00Z", "trailing input"},
      {"2024-01-05 ", "trailing input"},
      {"2024-01-051", "trailing input"},
      {"", "premature end of input"},
      {"2024-01", "premature end of input"},
      {"2024-01-", "premature end of input"},
      {"yesterday", "input contains invalid characters"},
      {"20240-01-05", "input contains invalid characters"},
      {"2024/01/05", "input contains invalid characters"},
      {"2024-x1-05", "input contains invalid characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto d = parse_date(c.text);
    ASSERT_FALSE(d.has_value());
    EXPECT_EQ(d.error(), c.reason);
  }
}

// Day 9999-01-01 lies beyond the 64-bit nanosecond range. try_start_of_day reports it as out of
// range, while start_of_day clamps to Timestamp::max(). Year 1000 likewise clamps to min().
TEST(StartOfDay, IsMidnightUtcAndRefusesUnrepresentableDays) {
  EXPECT_EQ(format_record(start_of_day(2024y / March / 9)), "2024-03-09T00:00:00Z");
  EXPECT_EQ(try_start_of_day(2024y / March / 9), Timestamp(sys_days(2024y / March / 9)));
  EXPECT_EQ(try_start_of_day(year(9999) / 1 / 1).error(), "input is out of range");
  EXPECT_EQ(start_of_day(year(9999) / 1 / 1), Timestamp::max());
  EXPECT_EQ(start_of_day(year(1000) / 1 / 1), Timestamp::min());
}

// The inner ScopedClock hides the outer one until its scope ends. Leaving the outer scope brings
// back the system clock, which the last check expects to read later than the 2024 base time.
TEST(Clock, ScopedClockReplacesAndRestoresTheClock) {
  const Timestamp fixed = at(42);
  {
    ScopedClock outer([&] { return fixed; });
    EXPECT_EQ(now(), fixed);
    {
      ScopedClock inner([] { return Timestamp{}; });
      EXPECT_EQ(now(), Timestamp{});
    }
    EXPECT_EQ(now(), fixed);
  }
  EXPECT_GT(now(), fixed);  // the system clock again
}

}  // namespace
}  // namespace vostrel::timestamp
