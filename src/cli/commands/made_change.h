// Printing what a change that was made returned: once the change is in the
// project, nothing that becomes of its output may report it as failed.
#pragma once

#include <expected>
#include <functional>
#include <string_view>
#include <system_error>

#include "ops/result.h"

namespace vostrel::cli::commands::made_change {

// Writes the output of something made, described by `made` (e.g. "the change
// was made (0190…)" or "the project was made (/home/maya/p)"), through
// `write`. Nothing fails, since the thing was made: an output that cannot be
// written (a closed pipe, a full disk) is told by one line on standard
// error, "warning: {made}, but its output could not be written: {os
// error}". From the start of the writing, a signal ends the program within
// interrupt::kGrace with status 0 and that line ending in "interrupted by a
// signal" (interrupt::settle), so that a reader that never reads cannot keep
// it alive. The signals must be held (interrupt::hold) from before the
// thing was made.
void tell(std::string_view made, const std::function<std::expected<void, std::error_code>()>& write);

// Tells `made` (tell) by printing it on standard output: {"audit_id","output"}
// in JSON mode, else "ok ({audit id})" and, unless the output is null, the
// output as pretty JSON made terminal-safe.
void print(const ops::runner::MutatingResult& made, bool json);

}  // namespace vostrel::cli::commands::made_change
