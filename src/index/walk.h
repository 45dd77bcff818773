// Listing of the Markdown files under an entity folder.
#pragma once

#include <filesystem>
#include <vector>

namespace vostrel::index::walk {

// Every regular file named "*.md" (extension exactly "md") at any depth under
// `folder`, without following symbolic links below it; names starting with
// "." are skipped, folders with everything beneath them. Sorted component by
// component as bytes; each path is `folder` joined with the relative path.
// A missing or unreadable folder gives an empty list; unreadable entries are
// skipped. Never fails.
std::vector<std::filesystem::path> list_md_files(const std::filesystem::path& folder);

}  // namespace vostrel::index::walk
