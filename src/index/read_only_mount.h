// Whether the index lies where nothing can be written.
#pragma once

#include <filesystem>

namespace vostrel::index {

// True when `folder` lies on a file system mounted read-only. A folder that
// cannot be examined counts as writable: writing there then reports the
// real failure.
bool on_read_only_file_system(const std::filesystem::path& folder);

}  // namespace vostrel::index
