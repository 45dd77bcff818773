// Reading a whole file as bytes, the way the store reports a failed read.
#pragma once

#include <filesystem>
#include <string>

#include "error/error.h"

namespace vostrel::fs {

// The file's bytes, unchecked (no UTF-8 test). Errors: FS naming `path` with
// the operating-system error (missing, no permission, a folder in its place).
Result<std::string> read_file(const std::filesystem::path& path);

}  // namespace vostrel::fs
