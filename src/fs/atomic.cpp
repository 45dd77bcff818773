#include "fs/atomic.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "fs/path_parts.h"
#include "unicode/unicode.h"
#include "uuid/uuid.h"

namespace vostrel::fs::atomic {

namespace {

namespace stdfs = std::filesystem;

// Tries before giving up on finding a free temporary name; a collision with
// 64 random bits means someone plants files, not bad luck.
constexpr int kNameAttempts = 16;

std::mutex source_mutex;
std::function<std::uint64_t()> source_override;

std::uint64_t next_random() {
  std::function<std::uint64_t()> source;
  {
    std::lock_guard lock(source_mutex);
    source = source_override;
  }
  return source ? source() : uuid::random_u64();
}

stdfs::path temp_path(const stdfs::path& parent, const std::string& name) {
  return parent / fmt::format("{}.vostrel-tmp-{}-{:016x}", name, ::getpid(), next_random());
}

int fsync_retrying(int fd) {
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// Writes all of `bytes`, syncs and closes `fd`; the errno of the first
// failure, or 0. `fd` is closed in every case.
int write_sync_close(int fd, std::string_view bytes) {
  int error = 0;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (error == 0 && fsync_retrying(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  return error;
}

// Makes the rename durable. A folder we may write but not open, or a file
// system that cannot sync folders, leaves only the durability of the rename
// to the file system; the file itself is already synced.
Status sync_folder(const stdfs::path& folder) {
  const stdfs::path dir = folder.empty() ? stdfs::path(".") : folder;
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {};
  const int rc = fsync_retrying(fd);
  const int error = errno;
  ::close(fd);
  if (rc != 0 && error != EINVAL) return fail(VostrelError::fs_errno(dir, error));
  return {};
}

// Moves the finished temporary file to `target`: replacing what is there, or
// only when nothing is. 0 or the errno of the failure.
int install(const stdfs::path& temp, const stdfs::path& target, bool replace) {
  if (replace) return ::rename(temp.c_str(), target.c_str()) == 0 ? 0 : errno;
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // No no-replace rename on this file system: a hard link refuses an
  // existing name just the same.
  if (::link(temp.c_str(), target.c_str()) != 0) return errno;
  ::unlink(temp.c_str());
  return 0;
}

Status write_then_install(const stdfs::path& path, std::string_view bytes, bool replace) {
  const auto parts = split_path(path);
  const std::string shown = unicode::lossy_utf8(path.native());
  if (!parts) return fail(VostrelError::internal(fmt::format("path has no parent: {}", shown)));
  if (!parts->name) {
    return fail(VostrelError::internal(fmt::format("path has no file name: {}", shown)));
  }
  const std::string name = unicode::lossy_utf8(parts->name->native());

  stdfs::path temp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temp = temp_path(parts->parent, name);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt + 1 == kNameAttempts)) {
      // Nothing of ours exists at `temp`: whatever is there is left alone.
      return fail(VostrelError::fs_errno(temp, errno));
    }
  }
  if (const int error = write_sync_close(fd, bytes); error != 0) {
    ::unlink(temp.c_str());
    return fail(VostrelError::fs_errno(temp, error));
  }
  if (const int error = install(temp, parts->parent / *parts->name, replace); error != 0) {
    ::unlink(temp.c_str());
    return fail(VostrelError::fs_errno(path, error));
  }
  return sync_folder(parts->parent);
}

}  // namespace

Status atomic_write(const stdfs::path& path, std::string_view bytes) {
  return write_then_install(path, bytes, true);
}

Status atomic_create(const stdfs::path& path, std::string_view bytes) {
  return write_then_install(path, bytes, false);
}

ScopedTempNameSource::ScopedTempNameSource(std::function<std::uint64_t()> next) {
  std::lock_guard lock(source_mutex);
  previous_ = std::exchange(source_override, std::move(next));
}

ScopedTempNameSource::~ScopedTempNameSource() {
  std::lock_guard lock(source_mutex);
  source_override = std::move(previous_);
}

}  // namespace vostrel::fs::atomic
