// Whether what stands at a path is itself a regular file, for files that
// must be the project's own.
#pragma once

#include <filesystem>

#include "error/error.h"

namespace vostrel::fs {

// The FS error refusing `path` because what stands there is not a regular
// file: "not a regular file", kind invalid_argument.
VostrelError not_a_regular_file(const std::filesystem::path& path);

// Passes when nothing or a regular file stands at `path`, looked at without
// following a link. Errors: not_a_regular_file when anything else is there,
// a link (dangling or not), a folder or a FIFO included; FS naming `path`
// with the operating-system error when it cannot be looked at.
Status regular_file_or_nothing(const std::filesystem::path& path);

}  // namespace vostrel::fs
