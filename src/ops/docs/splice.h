// Replacing a document's body while its front-matter block stays as it was.
#pragma once

#include <string>
#include <string_view>

namespace vostrel::ops::docs {

// `text` up to the start of its body (byte-order mark, opening line, YAML
// lines, closing line and its line break, byte for byte) followed by `body`
// exactly as given. Without a closed block (none, or an opening line that is
// never closed) the result is `body` alone. When the closing "---" is the
// last line and has no line break, one is added after it (CR LF when the
// opening line ends so, else LF; only LF after a closing "---" CR), so the
// body cannot join the closing line.
std::string splice_doc_body(std::string_view text, std::string_view body);

}  // namespace vostrel::ops::docs
