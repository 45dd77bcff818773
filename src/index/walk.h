// Listing of the Markdown files under an entity folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vostrel::index::walk {

// Every regular file named "*.md" (extension exactly "md") at any depth under
// root/`folder` (the folder as fs::paths::project_folder gives it), without
// following symbolic links below it, so the walk never leaves the folder or
// loops; names starting with "." are skipped, folders with everything
// beneath them. Sorted component by component as bytes; each path is
// root/`folder` joined with the relative path. A missing or unreadable
// folder, or one that is a link leading out of the project, gives an empty
// list; unreadable entries are skipped. Never fails.
std::vector<std::filesystem::path> list_md_files(const std::filesystem::path& root, std::string_view folder);

// The same list as path texts (the native form), for listings too large to
// hold as std::filesystem::path values.
std::vector<std::string> list_md_texts(const std::filesystem::path& root, std::string_view folder);

}  // namespace vostrel::index::walk
