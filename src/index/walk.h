// Listing of the Markdown files under an entity folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"

namespace vostrel::index::walk {

// A folder the walk found but could not list.
struct UnlistedFolder {
  std::string path;    // native text, as the walk's paths are
  VostrelError error;  // FS naming the folder, with the operating-system error
};

// What a walk of one entity folder found.
struct Listing {
  std::vector<std::string> files;
  std::vector<UnlistedFolder> unlisted;  // in walk order
};

// Every regular file named "*.md" (extension exactly "md") at any depth under
// root/`folder` (the folder as fs::paths::project_folder gives it), without
// following symbolic links below it, so the walk never leaves the folder or
// loops; names starting with "." are skipped, folders with everything
// beneath them. Sorted component by component as bytes; each path, as
// native text, is root/`folder` joined with the relative path. Nothing is
// listed under a folder that is missing (or gone, or no longer a folder, by
// the time the walk opens it), nor under a kind folder that is a link
// leading out of the project. A folder that is there but cannot be opened
// or read to its end (no permission, an I/O error) is not taken for an
// empty one: it goes to `unlisted` with its error, nothing of it is listed,
// and the walk goes on with the others. Folders are listed through
// fs::env::current(). Never fails.
Listing walk_md_texts(const std::filesystem::path& root, std::string_view folder);

// The files of walk_md_texts, for callers that must see every file or none.
// Errors: the FS error of its first unlisted folder.
Result<std::vector<std::string>> list_md_texts(const std::filesystem::path& root, std::string_view folder);

// list_md_texts as paths.
Result<std::vector<std::filesystem::path>> list_md_files(const std::filesystem::path& root,
                                                         std::string_view folder);

}  // namespace vostrel::index::walk
