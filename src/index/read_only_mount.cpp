/*
 * Reads the mount flags of the file system holding a folder.
 */
#include "index/read_only_mount.h"

#include <sys/statvfs.h>

namespace vostrel::index {

bool on_read_only_file_system(const std::filesystem::path& folder) {
  struct statvfs info {};
  // The flag is read only when statvfs returned 0.
  return ::statvfs(folder.c_str(), &info) == 0 && (info.f_flag & ST_RDONLY) != 0;
}

}  // namespace vostrel::index
