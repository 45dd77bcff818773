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
// CR that ends a line (CRLF), so file contents cannot drive the terminal.
std::string terminal_safe(std::string_view text);

// ESC[1m text ESC[0m.
std::string bold(std::string_view text);
// ESC[2m text ESC[0m.
std::string dim(std::string_view text);
// ESC[36m text ESC[39m.
std::string cyan(std::string_view text);

}  // namespace vostrel::cli::output
