/*
 * Detects a text's line ending and rewrites LF breaks as CR LF, leaving existing CR LF pairs
 * alone.
 */
#include "parser/line_ending.h"

#include <algorithm>

namespace vostrel::parser {

LineEnding line_ending_of(std::string_view text) {
  const std::size_t lf = text.find('\n');
  return lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r' ? LineEnding::CrLf : LineEnding::Lf;
}

std::string with_line_ending(std::string text, LineEnding ending) {
  if (ending == LineEnding::Lf) return text;
  const auto lone = std::count(text.begin(), text.end(), '\n');
  std::string out;
  out.reserve(text.size() + static_cast<std::size_t>(lone));
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Looking at the input's previous byte keeps "\r\n" from becoming "\r\r\n"; i == 0 covers a
    // leading LF.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

}  // namespace vostrel::parser
