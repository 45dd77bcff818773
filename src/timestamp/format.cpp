#include <fmt/format.h>

#include "timestamp/timestamp.h"

namespace vostrel::timestamp {

namespace {

using std::chrono::floor;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// "YYYY-MM-DDTHH:MM:SS" of the whole second at or before `t`.
std::string whole_seconds(Timestamp t) {
  const auto secs = floor<seconds>(t);
  const auto day = floor<std::chrono::days>(secs);
  const std::chrono::hh_mm_ss<seconds> time(secs - day);
  return fmt::format("{}T{:02}:{:02}:{:02}", format_date(Date(day)), time.hours().count(),
                     time.minutes().count(), time.seconds().count());
}

// ".250", ".000250" or ".000000250": 3, 6 or 9 digits, the fewest that show
// every non-zero digit; empty for a whole second.
std::string fraction(Timestamp t) {
  const auto ns = (t - floor<seconds>(t)).count();
  if (ns == 0) return {};
  if (ns % 1'000'000 == 0) return fmt::format(".{:03}", ns / 1'000'000);
  if (ns % 1'000 == 0) return fmt::format(".{:06}", ns / 1'000);
  return fmt::format(".{:09}", ns);
}

}  // namespace

std::string format_file(Timestamp t) { return whole_seconds(t) + "Z"; }

std::string format_record(Timestamp t) { return whole_seconds(t) + fraction(t) + "Z"; }

std::string format_index(Timestamp t) { return whole_seconds(t) + fraction(t) + "+00:00"; }

std::string format_date(Date d) {
  const int year = static_cast<int>(d.year());
  const unsigned month = static_cast<unsigned>(d.month());
  const unsigned day = static_cast<unsigned>(d.day());
  // Years outside 0..9999 carry an explicit sign, as ISO 8601 asks.
  if (year >= 0 && year <= 9999) return fmt::format("{:04}-{:02}-{:02}", year, month, day);
  return fmt::format("{:+05}-{:02}-{:02}", year, month, day);
}

}  // namespace vostrel::timestamp
