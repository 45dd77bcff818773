// The clock and the text forms of times and dates. Every module formats and
// reads times through here so the forms never drift apart.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace vostrel::timestamp {

using Timestamp = std::chrono::sys_time<std::chrono::nanoseconds>;
using Date = std::chrono::year_month_day;

// The current UTC time (the test clock while a ScopedClock is alive).
Timestamp now();

// Replaces the process clock for the lifetime of the object (tests only).
class ScopedClock {
 public:
  explicit ScopedClock(std::function<Timestamp()> clock);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  std::function<Timestamp()> previous_;
};

// Entity-file form: "2024-03-09T14:05:00Z", whole seconds, fraction dropped.
std::string format_file(Timestamp t);
// Record form: "Z" with 0, 3, 6 or 9 fraction digits, the fewest exact.
std::string format_record(Timestamp t);
// Index form: as the record form but with the offset "+00:00".
std::string format_index(Timestamp t);

// Strict RFC 3339 date-time with any offset ("Z", "z", "+02:00"), optional
// fraction of 1–9 digits; converted to UTC. On failure, the parser's reason
// (one of the date parser reasons below).
std::expected<Timestamp, std::string> parse_rfc3339(std::string_view text);
// As parse_rfc3339, but also takes a space or a lower-case 't' for the 'T'.
std::expected<Timestamp, std::string> parse_rfc3339_lenient(std::string_view text);

// "%Y-%m-%d".
std::string format_date(Date d);
// Reads "%Y-%m-%d". Reasons: "input is out of range", "no possible date and
// time matching input", "input is not enough for unique date and time",
// "input contains invalid characters", "premature end of input",
// "trailing input", "bad or unsupported format string".
std::expected<Date, std::string> parse_date(std::string_view text);

// Midnight UTC of `d`. Timestamps span about the years 1678 to 2261; a date
// outside that span gives the nearest representable instant (callers that
// read input use try_start_of_day instead).
Timestamp start_of_day(Date d);
// Midnight UTC of `d`, or "input is out of range" when it cannot be held.
std::expected<Timestamp, std::string> try_start_of_day(Date d);

}  // namespace vostrel::timestamp
