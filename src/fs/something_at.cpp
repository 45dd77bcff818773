/*
 * True exactly when lstat succeeds; any lstat failure counts as nothing there.
 */
#include "fs/something_at.h"

#include <sys/stat.h>

namespace vostrel::fs {

bool something_at(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace vostrel::fs
