/*
 * Reads RFC 3339 date-times and "%Y-%m-%d" dates with a small forward-only Scanner over the input.
 * Each reader step returns an optional reason and moves the cursor only on success, so
 * parse_date_time and parse_date stop at the first failure and pass its reason up. Syntax is
 * checked in full, up to the end of input, before make_date and the hour, minute and second tests
 * check ranges. make_timestamp then joins seconds and nanoseconds, and it also backs start_of_day
 * and try_start_of_day.
 */
#include <cstdint>
#include <limits>
#include <optional>

#include "timestamp/timestamp.h"
#include "unicode/unicode.h"

namespace vostrel::timestamp {

namespace {

// These are the only four failure texts the readers here produce, and callers receive them
// verbatim.
constexpr std::string_view kOutOfRange = "input is out of range";
constexpr std::string_view kInvalid = "input contains invalid characters";
constexpr std::string_view kTooShort = "premature end of input";
constexpr std::string_view kTooLong = "trailing input";

using Reason = std::string_view;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A cursor over the input; each reader returns the failure reason or nothing.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : rest_(text) {}

  bool at_end() const { return rest_.empty(); }
  char peek() const { return rest_.front(); }
  void skip(std::size_t n) { rest_.remove_prefix(n); }
  std::string_view rest() const { return rest_; }

  // Exactly `width` ASCII digits.
  std::optional<Reason> fixed_digits(std::size_t width, std::int64_t& out) {
    // Reads in place and calls remove_prefix only after all width digits pass, so a failure leaves
    // the cursor where it was.
    out = 0;
    for (std::size_t i = 0; i < width; ++i) {
      if (rest_.size() <= i) return kTooShort;
      if (!is_digit(rest_[i])) return kInvalid;
      out = out * 10 + (rest_[i] - '0');
    }
    rest_.remove_prefix(width);
    return std::nullopt;
  }

  // Between `min` and `max` ASCII digits, as many as there are.
  std::optional<Reason> digits(std::size_t min, std::size_t max, std::int64_t& out) {
    // Premature end is reported only when fewer than min bytes remain at all. With enough bytes
    // but too few digits, as in "1x" for min 2, the reason is invalid characters.
    if (rest_.size() < min) return kTooShort;
    out = 0;
    std::size_t i = 0;
    for (; i < max && i < rest_.size() && is_digit(rest_[i]); ++i) {
      // Stops before out*10+9 could pass the int64 maximum. This matters only for the unbounded
      // signed year in parse_date.
      if (out > (std::numeric_limits<std::int64_t>::max() - 9) / 10) return kOutOfRange;
      out = out * 10 + (rest_[i] - '0');
    }
    if (i < min) return kInvalid;
    rest_.remove_prefix(i);
    return std::nullopt;
  }

  // One of the characters of `allowed`, which is stored in `out`.
  std::optional<Reason> one_of(std::string_view allowed, char& out) {
    if (rest_.empty()) return kTooShort;
    if (allowed.find(rest_.front()) == std::string_view::npos) return kInvalid;
    out = rest_.front();
    rest_.remove_prefix(1);
    return std::nullopt;
  }

  std::optional<Reason> literal(char c) {
    char ignored;
    return one_of(std::string_view(&c, 1), ignored);
  }

  // Leading White_Space, skipped before each number as the date reader does.
  void skip_white_space() {
    // pos moves past a scalar only once it is known to be White_Space, so the first other scalar
    // stays unread. Invalid bytes decode to U+FFFD, which is not White_Space and ends the skip.
    std::size_t pos = 0;
    while (pos < rest_.size()) {
      std::size_t next = pos;
      if (!unicode::is_white_space(unicode::decode_next(rest_, next))) break;
      pos = next;
    }
    rest_.remove_prefix(pos);
  }

 private:
  std::string_view rest_;
};

// The calendar date, or "input is out of range".
std::expected<Date, std::string> make_date(std::int64_t year, std::int64_t month, std::int64_t day) {
  // Bounds are checked before the casts so int and unsigned receive small values. ok() then
  // rejects days a month lacks, e.g. 2023-02-29.
  if (year < -32767 || year > 32767 || month < 1 || month > 12 || day < 1 || day > 31) {
    return std::unexpected(std::string(kOutOfRange));
  }
  const Date date{std::chrono::year(static_cast<int>(year)), std::chrono::month(static_cast<unsigned>(month)),
                  std::chrono::day(static_cast<unsigned>(day))};
  if (!date.ok()) return std::unexpected(std::string(kOutOfRange));
  return date;
}

// `seconds` after the epoch plus `nanos`, or "input is out of range" when
// that does not fit the 64-bit nanosecond count.
std::expected<Timestamp, std::string> make_timestamp(std::int64_t seconds, std::int64_t nanos) {
  // Computed in 128 bits because seconds times 10^9 can overflow int64 before the range test: year
  // 2300 is about 1.04e10 seconds, or 1.04e19 ns, past the 9.22e18 maximum.
  const __int128 total = static_cast<__int128>(seconds) * 1'000'000'000 + nanos;
  if (total < std::numeric_limits<std::int64_t>::min() || total > std::numeric_limits<std::int64_t>::max()) {
    return std::unexpected(std::string(kOutOfRange));
  }
  return Timestamp(std::chrono::nanoseconds(static_cast<std::int64_t>(total)));
}

std::int64_t days_since_epoch(Date d) { return std::chrono::sys_days(d).time_since_epoch().count(); }

// RFC 3339 "date-time"; `separators` lists the characters accepted between
// the date and the time.
std::expected<Timestamp, std::string> parse_date_time(std::string_view text, std::string_view separators) {
  Scanner in(text);
  std::int64_t year, month, day, hour, minute, second, nanos = 0;
  std::int64_t offset_hours = 0, offset_minutes = 0;
  char sign = '+', ignored;
  if (auto reason = in.fixed_digits(4, year)) return std::unexpected(std::string(*reason));
  if (auto reason = in.literal('-')) return std::unexpected(std::string(*reason));
  if (auto reason = in.fixed_digits(2, month)) return std::unexpected(std::string(*reason));
  if (auto reason = in.literal('-')) return std::unexpected(std::string(*reason));
  if (auto reason = in.fixed_digits(2, day)) return std::unexpected(std::string(*reason));
  if (auto reason = in.one_of(separators, ignored)) return std::unexpected(std::string(*reason));
  if (auto reason = in.fixed_digits(2, hour)) return std::unexpected(std::string(*reason));
  if (auto reason = in.literal(':')) return std::unexpected(std::string(*reason));
  if (auto reason = in.fixed_digits(2, minute)) return std::unexpected(std::string(*reason));
  if (auto reason = in.literal(':')) return std::unexpected(std::string(*reason));
  if (auto reason = in.fixed_digits(2, second)) return std::unexpected(std::string(*reason));
  if (!in.at_end() && in.peek() == '.') {
    in.skip(1);
    const std::size_t before = in.rest().size();
    if (auto reason = in.digits(1, 9, nanos)) return std::unexpected(std::string(*reason));
    // Pads the fraction to nanoseconds: ".25" reads 25 from 2 digits, and seven multiplications by
    // ten give 250000000.
    for (std::size_t n = before - in.rest().size(); n < 9; ++n) nanos *= 10;
  }
  // For "Z" or "z" the offset stays zero and no offset digits are read.
  if (auto reason = in.one_of("Zz+-", sign)) return std::unexpected(std::string(*reason));
  if (sign == '+' || sign == '-') {
    if (auto reason = in.fixed_digits(2, offset_hours)) return std::unexpected(std::string(*reason));
    if (auto reason = in.literal(':')) return std::unexpected(std::string(*reason));
    if (auto reason = in.fixed_digits(2, offset_minutes)) return std::unexpected(std::string(*reason));
  }
  if (!in.at_end()) return std::unexpected(std::string(kTooLong));

  // Range checks run only after the whole text has parsed, so "2024-13-01Tx" reports invalid
  // characters, not out of range.
  auto date = make_date(year, month, day);
  if (!date) return std::unexpected(date.error());
  // A leap second (:60) is read as the first second of the next minute.
  if (hour > 23 || minute > 59 || second > 60 || offset_hours > 23 || offset_minutes > 59) {
    return std::unexpected(std::string(kOutOfRange));
  }
  std::int64_t offset = offset_hours * 3600 + offset_minutes * 60;
  if (sign == '-') offset = -offset;
  // Local time minus the offset gives UTC: "2024-03-09T14:05:00+02:00" has offset 7200 and yields
  // 12:05:00Z.
  const std::int64_t seconds = days_since_epoch(*date) * 86400 + hour * 3600 + minute * 60 + second - offset;
  return make_timestamp(seconds, nanos);
}

}  // namespace

std::expected<Timestamp, std::string> parse_rfc3339(std::string_view text) {
  return parse_date_time(text, "T");
}

std::expected<Timestamp, std::string> parse_rfc3339_lenient(std::string_view text) {
  return parse_date_time(text, "Tt ");
}

std::expected<Date, std::string> parse_date(std::string_view text) {
  // Year: an optional sign with any number of digits, else one to four
  // digits; month and day: one or two digits. Blanks before a number are
  // skipped, as the "%Y-%m-%d" reading of the date library does.
  Scanner in(text);
  std::int64_t year, month, day;
  in.skip_white_space();
  // A signed year takes any number of digits, so "+12345-01-01" is a valid date. "12345-01-01"
  // stops after four digits and then fails on the '5' as invalid characters.
  if (!in.at_end() && (in.peek() == '+' || in.peek() == '-')) {
    const bool negative = in.peek() == '-';
    in.skip(1);
    if (auto reason = in.digits(1, std::numeric_limits<std::size_t>::max(), year)) {
      return std::unexpected(std::string(*reason));
    }
    if (negative) year = -year;
  } else {
    if (auto reason = in.digits(1, 4, year)) return std::unexpected(std::string(*reason));
  }
  if (auto reason = in.literal('-')) return std::unexpected(std::string(*reason));
  // Blanks are skipped again after each '-', before the month and the day, but never before a '-'.
  in.skip_white_space();
  if (auto reason = in.digits(1, 2, month)) return std::unexpected(std::string(*reason));
  if (auto reason = in.literal('-')) return std::unexpected(std::string(*reason));
  in.skip_white_space();
  if (auto reason = in.digits(1, 2, day)) return std::unexpected(std::string(*reason));
  if (!in.at_end()) return std::unexpected(std::string(kTooLong));
  return make_date(year, month, day);
}

Timestamp start_of_day(Date d) {
  if (auto t = try_start_of_day(d)) return *t;
  // Saturates toward the side the date lies on: dates before 1970 give Timestamp::min(), later
  // ones Timestamp::max().
  return days_since_epoch(d) < 0 ? Timestamp::min() : Timestamp::max();
}

std::expected<Timestamp, std::string> try_start_of_day(Date d) {
  // days*86400 stays far inside int64 for any Date, since years are limited to ±32767. Only the
  // nanosecond scaling in make_timestamp can fail.
  return make_timestamp(days_since_epoch(d) * 86400, 0);
}

}  // namespace vostrel::timestamp
