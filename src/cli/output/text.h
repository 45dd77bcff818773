// Small text helpers of the printers: shortening, terminal-safe text and the
// styles of the task view.
#pragma once

#include <string>
#include <string_view>

namespace vostrel::cli::output {

// At most 60 characters (Unicode scalars) unchanged; longer texts become
// their first 59 characters and "…".
std::string truncate(std::string_view text);

// Stored content made safe to print on a terminal: invalid UTF-8 becomes
// U+FFFD, and so does every C0 or C1 control character except LF, TAB and a
// CR that ends a line (CRLF), every line or paragraph separator (U+2028,
// U+2029) and every Unicode bidirectional control (U+202A to U+202E, U+2066
// to U+2069), so file contents can neither drive the terminal nor turn a
// line around.
std::string terminal_safe(std::string_view text);

// Outside text made safe to print within one line of a terminal: as
// terminal_safe, except that LF, TAB and every CR become U+FFFD too, so the
// text cannot start a line of its own.
std::string single_line_safe(std::string_view text);

// ESC[1m text ESC[0m.
std::string bold(std::string_view text);
// ESC[2m text ESC[0m.
std::string dim(std::string_view text);
// ESC[36m text ESC[39m.
std::string cyan(std::string_view text);

}  // namespace vostrel::cli::output
