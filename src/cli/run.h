// One invocation of vostrel-cli, from the raw arguments to the exit status.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vostrel::cli {

// Parses `arguments` (program path first) with the registered command tree,
// answers help, version and usage errors itself (status 0 or 2), switches
// logging on for --verbose, chooses the output mode and runs the one chosen
// command. A failed command is printed as "error: {}" on standard error and
// mapped to its exit status (1-4). An exception that escapes a command
// (none should) fails it as the library's error::from_exception does:
// "error: internal error: {}" ("out of memory" for std::bad_alloc) with
// status 1, the same line a worker thread's exception handed back as that
// error gives, and whether it arose while working or while printing.
// Whatever the output mode, what follows "error: " is one line made safe for
// a terminal (output::write_stderr_line), and the parser's usage text is
// written through output::write_stderr.
// SIGINT, SIGTERM and SIGHUP end the run at once (interrupt::install),
// except once the command's change has begun (the runner holds them): from
// there the command finishes its change, and then prints its result and
// returns its status as if none had come, unless printing takes longer
// than interrupt::kGrace after the signal: then the run ends with status 0
// and a line saying the change was made (commands::made_change). A change
// that was refused or failed writes its error line and then ends by the
// signal (128 + its number), or without that line once
// interrupt::kGrace has passed and standard error still takes nothing.
std::uint8_t run(const std::vector<std::string>& arguments);

}  // namespace vostrel::cli
