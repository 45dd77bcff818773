/*
 * Decides whether a folder is a project root from two filesystem checks. It finds the root either
 * by testing a given path alone, or by walking up one parent at a time from the current folder,
 * within a fixed limit.
 */
#include "workspace/root.h"

#include <system_error>

namespace vostrel::workspace {

bool is_project_root(const std::filesystem::path& folder) {
  std::error_code error;
  auto record = std::filesystem::status(folder / "project.json", error);
  if (error || !std::filesystem::exists(record)) return false;
  return std::filesystem::is_directory(folder / ".vostrel", error) && !error;
}

std::expected<std::filesystem::path, OpenError> find_project_root(
    const std::optional<std::filesystem::path>& project) {
  if (project) {
    if (is_project_root(*project)) return *project;
    return std::unexpected(OpenError::no_project(*project));
  }
  std::error_code failure;
  std::filesystem::path start = std::filesystem::current_path(failure);
  if (failure) return std::unexpected(OpenError::io(failure));
  std::filesystem::path folder = start;
  for (int examined = 0; examined < kMaxFoldersExamined; ++examined) {
    if (is_project_root(folder)) return folder;
    std::filesystem::path parent = folder.parent_path();
    // parent_path of a filesystem root returns the root itself, and of a bare relative name an
    // empty path, so either one ends the walk before the limit.
    if (parent == folder || parent.empty()) break;
    folder = std::move(parent);
  }
  return std::unexpected(OpenError::no_project(start));
}

}  // namespace vostrel::workspace
