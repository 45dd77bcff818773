#include "fs/folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "fs/env.h"

namespace vostrel::fs {

namespace {

namespace stdfs = std::filesystem;

bool is_folder(const stdfs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

Status create_folder(const stdfs::path& folder) {
  // The levels that are missing, innermost first.
  std::vector<stdfs::path> missing;
  stdfs::path at = folder;
  while (at.has_relative_path() && !at.has_filename()) at = at.parent_path();
  while (!at.empty()) {
    struct stat info {};
    if (::stat(at.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) return fail(VostrelError::fs_errno(folder, ENOTDIR));
      break;
    }
    if (errno != ENOENT) return fail(VostrelError::fs_errno(folder, errno));
    missing.push_back(at);
    if (!at.has_relative_path()) break;
    at = at.parent_path();
  }
  env::FileSystem& fs = env::current();
  for (auto level = missing.rbegin(); level != missing.rend(); ++level) {
    auto made = fs.make_folder(*level);
    // Another writer making the same folder meanwhile is fine.
    if (!made && !(made.error().os_error() == std::errc::file_exists && is_folder(*level))) {
      return fail(VostrelError::fs(folder, made.error().os_error()));
    }
  }
  return {};
}

Status remove_tree(const stdfs::path& folder) {
  env::FileSystem& fs = env::current();
  std::error_code error;
  std::vector<stdfs::path> entries;
  for (stdfs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    entries.push_back(it->path());
  }
  if (error) return fail(VostrelError::fs(folder, error));
  for (const auto& entry : entries) {
    const auto status = stdfs::symlink_status(entry, error);
    if (error) return fail(VostrelError::fs(entry, error));
    auto removed = stdfs::is_directory(status) ? remove_tree(entry) : fs.unlink(entry);
    if (!removed) return removed;
  }
  return fs.remove_folder(folder);
}

}  // namespace vostrel::fs
