#include "schema/repo_root.h"

#include <sys/stat.h>

namespace vostrel::schema::export_ {

namespace {

bool holds_marker(const std::filesystem::path& folder) {
  struct stat info {};
  const auto marker = folder / kWorkspaceMarker;
  return ::stat(marker.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::filesystem::path find_repo_root(const std::filesystem::path& start) {
  for (auto folder = start;; folder = folder.parent_path()) {
    if (holds_marker(folder)) return folder;
    if (folder == folder.parent_path() || folder.empty()) break;
  }
  auto fallback = start;
  for (int up = 0; up < 3; ++up) {
    if (!fallback.has_relative_path()) break;
    fallback = fallback.parent_path();
  }
  return fallback;
}

std::filesystem::path schema_folder(const std::filesystem::path& root) {
  return root / "docs" / "spec" / "schemas";
}

}  // namespace vostrel::schema::export_
