// Printing what a change that was made returned: once the change is in the
// project, nothing that becomes of its output may report it as failed.
#pragma once

#include <string_view>
#include <system_error>

#include "ops/result.h"

namespace vostrel::cli::commands::made_change {

// Prints `made` on standard output: {"audit_id","output"} in JSON mode, else
// "ok ({audit id})" and, unless the output is null, the output as pretty
// JSON made terminal-safe. Nothing fails, since the change was made: an
// output that cannot be written (a closed pipe, a full disk) is told by one
// line on standard error, "warning: the change was made ({audit id}), but
// its output could not be written: {os error}". From the start of the
// printing, a signal ends the program within interrupt::kGrace with status
// 0 and that line ending in "interrupted by a signal" (interrupt::settle),
// so that a reader that never reads cannot keep it alive.
void print(const ops::runner::MutatingResult& made, bool json);

// The line print writes when the output fails, for any other command whose
// change stands however its output fares: "warning: {made}, but its output
// could not be written: {error}", e.g. with `made` "the project was made
// (/home/maya/p)".
void warn_unwritten(std::string_view made, std::error_code error);

}  // namespace vostrel::cli::commands::made_change
