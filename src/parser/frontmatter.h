// Cuts a Markdown file into its YAML front-matter block and its body. Every
// entity reader, the template reader and the document-body splice start here.
#pragma once

#include <string_view>

namespace vostrel::parser::frontmatter {

enum class SplitKind {
  None,          // no front matter: `body` is the whole input (a BOM included)
  Block,         // `yaml` and `body` are set
  Unterminated,  // an opening "---" line without a closing one
};

struct Split {
  SplitKind kind = SplitKind::None;
  // The text between the opening and the closing "---" lines, keeping the
  // line break of its last line; empty when the lines are adjacent.
  std::string_view yaml;
  // Everything after the closing line's line break, byte for byte.
  std::string_view body;
};

// Splits `text`. A block starts when the text (after an optional UTF-8 BOM)
// begins with "---" LF or "---" CR LF and ends at the first following line
// whose content (a CR before the LF ignored) is exactly "---". The returned
// views point into `text`. Never fails and never looks inside the YAML.
Split split(std::string_view text);

}  // namespace vostrel::parser::frontmatter
