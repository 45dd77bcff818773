#include "schema/repo_root.h"

#include <sys/stat.h>

#include <vector>

namespace vostrel::schema::export_ {

namespace {

bool holds_marker(const std::filesystem::path& folder) {
  struct stat info {};
  const auto marker = folder / kWorkspaceMarker;
  return ::stat(marker.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// `start`'s ancestors taken lexically, nearest first, up to the root
// ("/" for an absolute path, the first name for a relative one).
std::vector<std::filesystem::path> ancestors(const std::filesystem::path& start) {
  std::vector<std::filesystem::path> out;
  for (auto folder = start; folder.has_relative_path();) {
    folder = folder.parent_path();
    if (folder.empty()) break;
    out.push_back(folder);
  }
  return out;
}

}  // namespace

std::filesystem::path find_repo_root(const std::filesystem::path& start) {
  if (holds_marker(start)) return start;
  const auto above = ancestors(start);
  for (const auto& folder : above) {
    if (holds_marker(folder)) return folder;
  }
  if (above.size() >= 3) return above[2];
  if (!above.empty()) return above.front();
  return start;
}

std::filesystem::path schema_folder(const std::filesystem::path& root) {
  return root / "docs" / "spec" / "schemas";
}

}  // namespace vostrel::schema::export_
