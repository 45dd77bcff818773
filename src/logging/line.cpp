#include "logging/line.h"

#include <chrono>
#include <cstdint>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "unicode/unicode.h"

namespace vostrel::logging {

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Trace:
      return "TRACE";
    case Level::Debug:
      return "DEBUG";
    case Level::Info:
      return "INFO";
    case Level::Warn:
      return "WARN";
    case Level::Error:
      return "ERROR";
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer.
  return "INFO";
}

std::string format_micros(timestamp::Timestamp time) {
  using namespace std::chrono;
  // floor truncates toward earlier times, so even before the epoch the time of day and its
  // fraction stay non-negative.
  auto micros = floor<microseconds>(time);
  auto day = floor<days>(micros);
  year_month_day date{day};
  // micros minus the day start is the time since midnight. For 14:05:00.123456 this gives hours
  // 14, minutes 5, seconds 0 and subseconds 123456.
  hh_mm_ss clock{micros - day};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     clock.hours().count(), clock.minutes().count(), clock.seconds().count(),
                     clock.subseconds().count());
}

std::string format_line(timestamp::Timestamp time, Level level, std::string_view target,
                        std::string_view message, const Fields& fields) {
  nlohmann::ordered_json field_object = nlohmann::ordered_json::object();
  field_object["message"] = std::string(message);
  // A field named "message" overwrites the message. A repeated name keeps its first position and
  // takes the last value.
  for (const auto& [name, value] : fields) field_object[name] = value;
  nlohmann::ordered_json line = nlohmann::ordered_json::object();
  line["timestamp"] = format_micros(time);
  line["level"] = std::string(level_name(level));
  line["fields"] = std::move(field_object);
  line["target"] = std::string(target);
  // dump(-1) gives the compact form. error_handler_t::replace writes invalid UTF-8 as U+FFFD
  // instead of throwing, and the appended "\n" ends the line.
  return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::string console_line(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  std::size_t pos = 0;
  while (pos < line.size()) {
    const std::size_t start = pos;
    // decode_next moves pos past one character. The bytes from start to pos are copied unchanged
    // when the character is kept.
    const char32_t c = unicode::decode_next(line, pos);
    // The JSON writer escapes every control inside a text: a raw line feed
    // is the line's own end.
    if (c != U'\n' && unicode::is_unsafe_on_a_terminal(c)) {
      out += fmt::format("\\u{:04x}", static_cast<std::uint32_t>(c));
    } else {
      out.append(line, start, pos - start);
    }
  }
  return out;
}

}  // namespace vostrel::logging
