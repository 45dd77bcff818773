// Finding the project to work on: the folder that holds `project.json` and
// `.vostrel`, given or searched for upwards from the current folder.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>

#include "workspace/error.h"

namespace vostrel::workspace {

// At most this many folders are examined when walking up: the current folder
// and 31 of its ancestors.
inline constexpr int kMaxFoldersExamined = 32;

// True when `folder` holds a `project.json` whose metadata can be read
// (following links) and a `.vostrel` that is a folder (following links).
// `.vostrel` is not looked at when `project.json` fails. Never fails.
bool is_project_root(const std::filesystem::path& folder);

// The project root: `project` as given when it qualifies (its ancestors are
// never searched), else NoProject carrying it. Without `project`, the nearest
// qualifying folder among the current folder and its 31 nearest ancestors;
// NoProject carrying the current folder when none qualifies; Io when the
// current folder cannot be determined.
std::expected<std::filesystem::path, OpenError> find_project_root(
    const std::optional<std::filesystem::path>& project);

}  // namespace vostrel::workspace
