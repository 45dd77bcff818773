// The last name of a path and the folder before it, read the way the store
// names files: a trailing separator and inner "." steps are ignored, and a
// path that ends in ".." or "." has no file name.
#pragma once

#include <filesystem>
#include <optional>

namespace vostrel::fs {

struct PathParts {
  // The folder holding the last name; empty for a single relative name.
  std::filesystem::path parent;
  // The last name; nothing when the path ends in ".." or ".".
  std::optional<std::filesystem::path> name;
};

// The parts of `path`, or nothing when it has no parent (the empty path, or
// one that is only the file-system root).
std::optional<PathParts> split_path(const std::filesystem::path& path);

}  // namespace vostrel::fs
