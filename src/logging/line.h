// One event as the JSON line written to the console and the log file.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "logging/level.h"
#include "timestamp/timestamp.h"

namespace vostrel::logging {

// An event's named fields besides its message, in the order given.
using Fields = std::vector<std::pair<std::string, std::string>>;

// {"timestamp","level","fields":{"message",...},"target"} followed by "\n",
// compact, the time in UTC with six fraction digits ("...T14:05:00.123456Z").
// Invalid UTF-8 in a text is written as U+FFFD.
std::string format_line(timestamp::Timestamp time, Level level, std::string_view target,
                        std::string_view message, const Fields& fields);

// `line`, a line of format_line, as the console shows it: the same JSON value,
// with every character unsafe on a terminal that the JSON writer leaves as
// it stands (DEL, the C1 controls, U+2028, U+2029 and the bidirectional
// controls) written as a "\u" escape ("\u202e"), so that no text an event
// carries (a file name, a file's content) can drive the terminal or turn the
// line around. The daily file keeps format_line's bytes.
std::string console_line(std::string_view line);

// "2024-03-09T14:05:00.123456Z".
std::string format_micros(timestamp::Timestamp time);

}  // namespace vostrel::logging
