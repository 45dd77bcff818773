// The line endings a Markdown file keeps when it is rewritten: a file whose
// lines ended in CR LF is written back with CR LF throughout, so a change
// never leaves it with mixed endings (and git never shows every line as
// changed); any other file is written with LF.
#pragma once

#include <string>
#include <string_view>

namespace vostrel::parser {

enum class LineEnding { Lf, CrLf };

// CrLf when the first line of `text` ends in CR LF, else Lf (a text without
// a line break included).
LineEnding line_ending_of(std::string_view text);

// `text` with every line ended by `ending`. For CrLf each LF not already
// preceded by CR gets one (so no CR is ever doubled); for Lf `text` is
// returned as it is.
std::string with_line_ending(std::string text, LineEnding ending);

}  // namespace vostrel::parser
