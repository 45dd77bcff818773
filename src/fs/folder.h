// Creating the folders that project files go into.
#pragma once

#include <filesystem>

#include "error/error.h"

namespace vostrel::fs {

// Creates `folder` and its missing parents (0777 before the umask); an
// existing folder is fine. Errors: FS naming `folder` with the
// operating-system error (e.g. a file in the way).
Status create_folder(const std::filesystem::path& folder);

}  // namespace vostrel::fs
