#include "fs/file_lock.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "fs/env.h"
#include "fs/folder.h"

namespace vostrel::fs {

Result<FileLock> FileLock::acquire(const std::filesystem::path& path) {
  if (auto made = create_folder(path.parent_path()); !made) return fail(made.error());
  auto opened = env::current().open_lock_file(path);
  if (!opened) return fail(opened.error());
  const int fd = *opened;
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    const int failure = errno;
    ::close(fd);
    return fail(VostrelError::fs_errno(path, failure));
  }
  return FileLock(fd);
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}

}  // namespace vostrel::fs
