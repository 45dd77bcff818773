// Creating and removing the folders that project files go into. Every
// change goes through fs::env::current().
#pragma once

#include <filesystem>

#include "error/error.h"

namespace vostrel::fs {

// Creates `folder` and its missing parents (0777 before the umask), one
// level at a time, outermost first; an existing folder is fine. Errors: FS
// naming `folder` with the operating-system error (ENOTDIR for a file in
// the way); the levels made before a failure stay.
Status create_folder(const std::filesystem::path& folder);

// Removes `folder` and everything in it: files and links are unlinked (a
// link is never followed), folders removed once empty. Errors: FS naming
// the entry that could not be listed or removed; what was removed before a
// failure stays removed.
Status remove_tree(const std::filesystem::path& folder);

}  // namespace vostrel::fs
