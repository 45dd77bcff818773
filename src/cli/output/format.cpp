/*
 * Picks JSON when it is requested or when standard output is not a terminal.
 */
#include "cli/output/format.h"

#include <unistd.h>

namespace vostrel::cli::output {

bool detect_format(bool json_flag) { return json_flag || isatty(STDOUT_FILENO) == 0; }

}  // namespace vostrel::cli::output
