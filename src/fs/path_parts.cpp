/*
 * Splits a path into its last name and the folder rebuilt from the parts before it.
 */
#include "fs/path_parts.h"

#include <vector>

namespace vostrel::fs {

std::optional<PathParts> split_path(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> parts;
  for (const auto& part : path) {
    // A leading "." stays, so "./" yields an empty parent and no name.
    if (part.empty() || (part == "." && !parts.empty())) continue;
    parts.push_back(part);
  }
  if (parts.empty() || parts.back() == path.root_path()) return std::nullopt;
  PathParts out;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) out.parent /= parts[i];
  if (parts.back() != "." && parts.back() != "..") out.name = parts.back();
  return out;
}

}  // namespace vostrel::fs
