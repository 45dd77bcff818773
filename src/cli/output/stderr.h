// Standard error as the command line writes it: every human-readable text it
// writes there (error, usage and warning lines, in every output mode) goes
// through these functions, so that nothing echoed back (a file's content, a
// file name, an argument) can drive the terminal or turn a line around.
#pragma once

#include <string>
#include <string_view>

namespace vostrel::cli::output {

// Writes `text` on standard error, in full and at once, as terminal_safe
// makes it: line breaks and tabs stay, for a text whose lines are its own
// (the parser's usage and help, warning lines already put together); every
// other control character, line or paragraph separator and bidirectional
// control becomes U+FFFD. A failed write is ignored: there is nowhere left to
// report it.
void write_stderr(std::string_view text);

// Writes one line on standard error, in full and at once: `lead` as it stands
// (the program's own words and styles, never outside text), then `text` as
// single_line_safe makes it, so that it can neither drive the terminal nor
// start a line of its own, then a line break.
void write_stderr_line(std::string_view lead, std::string_view text);

// The bytes write_stderr_line(lead, text) writes, for a line that must be
// ready before it is known whether it will be written (one a signal may
// cut the program short with).
std::string stderr_line(std::string_view lead, std::string_view text);

}  // namespace vostrel::cli::output
