// Whether a path is taken, the way every create that must never replace
// anything asks it.
#pragma once

#include <filesystem>

namespace vostrel::fs {

// True when anything stands at `path`: a file, a folder, a link, even a
// dangling one (a link is looked at, never followed). A path that cannot be
// looked at counts as free: the create that follows reports the real
// failure.
bool something_at(const std::filesystem::path& path);

}  // namespace vostrel::fs
