/*
 * Opens the file read-only and appends 64 KiB chunks to a string until read returns zero, closing
 * the descriptor on every exit.
 */
#include "fs/read_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vostrel::fs {

Result<std::string> read_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(VostrelError::fs_errno(path, errno));
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      // A read cut short by a signal is retried, not reported.
      if (errno == EINTR) continue;
      // errno is saved first because close may overwrite it.
      const int error = errno;
      ::close(fd);
      return fail(VostrelError::fs_errno(path, error));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

}  // namespace vostrel::fs
