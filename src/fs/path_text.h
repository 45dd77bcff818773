// The one text form of a path, wherever a path is shown or stored as text.
#pragma once

#include <filesystem>
#include <string>

namespace vostrel::fs {

// `path` as UTF-8 text, each byte sequence that is not valid UTF-8 replaced
// by U+FFFD. Outputs, previews, audit entries, undo records, index keys and
// the history look-ups all carry this form, so what one of them stores under
// a path another finds under the same path.
std::string path_text(const std::filesystem::path& path);

}  // namespace vostrel::fs
