#include "ops/docs/splice.h"

#include "parser/frontmatter.h"
#include "unicode/unicode.h"

namespace vostrel::ops::docs {

std::string splice_doc_body(std::string_view text, std::string_view body) {
  const auto split = parser::frontmatter::split(text);
  if (split.kind != parser::frontmatter::SplitKind::Block) return std::string(body);
  std::string out(text.substr(0, text.size() - split.body.size()));
  if (split.body.empty() && !out.ends_with('\n')) {
    const std::string_view opening = unicode::without_bom(text);
    // A closing line that already ends in CR only lacks its LF.
    out += opening.starts_with("---\r\n") && !out.ends_with('\r') ? "\r\n" : "\n";
  }
  out += body;
  return out;
}

}  // namespace vostrel::ops::docs
