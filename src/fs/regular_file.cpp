/*
 * Looks at a path with lstat, so a link is judged as itself, and passes only when nothing stands
 * there or a regular file does.
 */
#include "fs/regular_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace vostrel::fs {

VostrelError not_a_regular_file(const std::filesystem::path& path) {
  return VostrelError::fs_custom(path, std::errc::invalid_argument, "not a regular file");
}

Status regular_file_or_nothing(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    // An absent entry is not a failure.
    if (errno == ENOENT) return {};
    return fail(VostrelError::fs_errno(path, errno));
  }
  if (!S_ISREG(info.st_mode)) return fail(not_a_regular_file(path));
  return {};
}

}  // namespace vostrel::fs
