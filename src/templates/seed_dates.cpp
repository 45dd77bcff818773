/*
 * Fills seed-date placeholders from one instant: resolve_seed_dates finds each pattern match left
 * to right, copies the text before it, asks shift_days for the instant moved by the offset and
 * formats it, while a shift that does not fit leaves the placeholder as it stood.
 */
#include <charconv>
#include <chrono>
#include <cstdint>
#include <optional>

#include <re2/re2.h>

#include "templates/starter.h"

namespace vostrel::templates::starter {
namespace {

const RE2& seed_date_pattern() {
  static const RE2 pattern(R"(\{\{(date|ts)([+-]\d+)?\}\})");
  return pattern;
}

// `now` moved by `offset` days, or nothing when the day count or the result
// does not fit a Timestamp.
std::optional<timestamp::Timestamp> shift_days(timestamp::Timestamp now, std::string_view offset) {
  std::int64_t days = 0;
  if (!offset.empty()) {
    // from_chars takes no leading '+'.
    if (offset.front() == '+') offset.remove_prefix(1);
    auto [end, ec] = std::from_chars(offset.data(), offset.data() + offset.size(), days);
    if (ec != std::errc() || end != offset.data() + offset.size()) return std::nullopt;
  }
  // One day in nanoseconds; both the product and the sum are checked, so "+3" adds
  // 259,200,000,000,000 ns while a day count near the int64 bounds gives nothing instead of
  // wrapping.
  constexpr std::int64_t kNanosPerDay = 86'400LL * 1'000'000'000LL;
  std::int64_t shift = 0;
  std::int64_t result = 0;
  if (__builtin_mul_overflow(days, kNanosPerDay, &shift) ||
      __builtin_add_overflow(now.time_since_epoch().count(), shift, &result)) {
    return std::nullopt;
  }
  return timestamp::Timestamp(std::chrono::nanoseconds(result));
}

}  // namespace

std::string resolve_seed_dates(std::string_view text, timestamp::Timestamp now) {
  std::string out;
  out.reserve(text.size());
  re2::StringPiece input(text.data(), text.size());
  re2::StringPiece match[3];
  std::size_t pos = 0;
  while (pos <= text.size() &&
         seed_date_pattern().Match(input, pos, text.size(), RE2::UNANCHORED, match, 3)) {
    std::size_t start = static_cast<std::size_t>(match[0].data() - text.data());
    out.append(text.substr(pos, start - pos));
    std::string_view whole(match[0].data(), match[0].size());
    std::string_view kind(match[1].data(), match[1].size());
    // RE2 leaves an unmatched group's data null, so "{{date}}" gets an empty offset, which
    // shift_days reads as zero days.
    std::string_view offset =
        match[2].data() ? std::string_view(match[2].data(), match[2].size()) : std::string_view();
    if (auto when = shift_days(now, offset)) {
      if (kind == "ts") {
        out += timestamp::format_file(*when);
      } else {
        // floor rather than a cast, so an instant before the epoch still lands on its own UTC day.
        auto day = std::chrono::floor<std::chrono::days>(*when);
        out += timestamp::format_date(std::chrono::year_month_day(day));
      }
    } else {
      out.append(whole);
    }
    // Resume right after the placeholder, so matches never overlap.
    pos = start + whole.size();
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace vostrel::templates::starter
