// Where formcast finds the repository it was built from.
#pragma once

#include <filesystem>
#include <string_view>

namespace vostrel::schema::export_ {

// The file whose presence marks the repository root.
inline constexpr std::string_view kWorkspaceMarker = "CMakeLists.txt";

// The first of `start` and its ancestors (taken lexically, nearest first) that
// holds the workspace marker as a regular file (a link to one counts); else
// `start`'s ancestor three levels up, else its parent, else `start` itself.
std::filesystem::path find_repo_root(const std::filesystem::path& start);

// The bundle's folder under a repository root: docs/spec/schemas.
std::filesystem::path schema_folder(const std::filesystem::path& root);

}  // namespace vostrel::schema::export_
