// The output mode of one run.
#pragma once

namespace vostrel::cli::output {

// True (JSON) when `json_flag` is set or standard output is not a terminal;
// false (text) for a terminal without --json.
bool detect_format(bool json_flag);

}  // namespace vostrel::cli::output
