/*
 * Turns a path's native bytes into UTF-8 text, lossily.
 */
#include "fs/path_text.h"

#include "unicode/unicode.h"

namespace vostrel::fs {

std::string path_text(const std::filesystem::path& path) { return unicode::lossy_utf8(path.native()); }

}  // namespace vostrel::fs
