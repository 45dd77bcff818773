// Removing a file that an undo record names and that may already be gone.
#pragma once

#include <filesystem>

#include "error/error.h"

namespace vostrel::fs {

// Unlinks `path` (already guarded) when an entry stands there: a link itself
// goes, never what it leads to, and a folder is never removed (unlink refuses
// it). Nothing there is success. Errors: FS naming `recorded`, the path as
// the record wrote it, with the operating-system error.
Status remove_if_present(const std::filesystem::path& path, const std::filesystem::path& recorded);

}  // namespace vostrel::fs
