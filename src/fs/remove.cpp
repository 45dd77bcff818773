#include "fs/remove.h"

#include <sys/stat.h>

#include "fs/env.h"

namespace vostrel::fs {

Status remove_if_present(const std::filesystem::path& path, const std::filesystem::path& recorded) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return {};
  // unlink, not remove: a record naming a folder must not delete it.
  if (auto removed = env::current().unlink(path); !removed) {
    return fail(VostrelError::fs(recorded, removed.error().os_error()));
  }
  return {};
}

}  // namespace vostrel::fs
