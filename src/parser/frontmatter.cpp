/*
 * Finds a front-matter block at the start of a text: after dropping a BOM it needs an opening
 * "---" line, then scans each following line for a closing "---" and returns views into the input.
 */
#include "parser/frontmatter.h"

#include "unicode/unicode.h"

namespace vostrel::parser::frontmatter {

Split split(std::string_view text) {
  const std::string_view rest = unicode::without_bom(text);
  if (rest == "---") return {SplitKind::Unterminated, {}, {}};
  std::size_t open_len = 0;
  if (rest.starts_with("---\n")) {
    open_len = 4;
  } else if (rest.starts_with("---\r\n")) {
    open_len = 5;
  } else {
    // Returns the untouched input, BOM and all.
    return {SplitKind::None, {}, text};
  }
  const std::string_view after_open = rest.substr(open_len);
  std::size_t pos = 0;
  while (pos < after_open.size()) {
    const std::size_t lf = after_open.find('\n', pos);
    const std::size_t end = lf == std::string_view::npos ? after_open.size() : lf;
    std::string_view line = after_open.substr(pos, end - pos);
    // A CR before the LF (or before the end of the text) is not content.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line == "---") {
      const std::size_t body_start = lf == std::string_view::npos ? after_open.size() : lf + 1;
      // The YAML ends just before the closing line, so for "---\n---\nx" the YAML is empty and the
      // body is "x".
      return {SplitKind::Block, after_open.substr(0, pos), after_open.substr(body_start)};
    }
    if (lf == std::string_view::npos) break;
    pos = lf + 1;
  }
  return {SplitKind::Unterminated, {}, {}};
}

}  // namespace vostrel::parser::frontmatter
