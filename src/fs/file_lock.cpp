#include "fs/file_lock.h"

#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "fs/env.h"
#include "fs/folder.h"

namespace vostrel::fs {

namespace {

using Clock = std::chrono::steady_clock;

// The first pause between two tries, and the longest one: short pauses for
// a writer that is about to finish, then few wake-ups for a long one.
constexpr std::chrono::milliseconds kFirstPause(1);
constexpr std::chrono::milliseconds kLongestPause(50);

// Creates the folder of `path` and opens `path` for locking.
Result<int> open_lock(const std::filesystem::path& path) {
  if (auto made = create_folder(path.parent_path()); !made) return fail(made.error());
  return env::current().open_lock_file(path);
}

// flock `operation` on `fd`, tried again when interrupted: true when taken,
// false when a non-blocking try finds another holder. Errors: FS naming
// `path`.
Result<bool> flock_fd(int fd, int operation, const std::filesystem::path& path) {
  while (::flock(fd, operation) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK && (operation & LOCK_NB) != 0) return false;
    return fail(VostrelError::fs_errno(path, errno));
  }
  return true;
}

}  // namespace

Result<FileLock> FileLock::acquire(const std::filesystem::path& path) {
  auto fd = open_lock(path);
  if (!fd) return fail(fd.error());
  FileLock lock(*fd);  // closes the file on failure
  if (auto taken = flock_fd(lock.fd_, LOCK_EX, path); !taken) return fail(taken.error());
  return lock;
}

Result<std::optional<FileLock>> FileLock::acquire_within(const std::filesystem::path& path,
                                                         std::chrono::milliseconds limit,
                                                         std::chrono::milliseconds notice_after,
                                                         const std::function<void()>& on_long_wait) {
  auto fd = open_lock(path);
  if (!fd) return fail(fd.error());
  FileLock lock(*fd);  // closes the file unless taken
  const Clock::time_point start = Clock::now();
  const Clock::time_point deadline = start + limit;
  bool told = !on_long_wait;
  std::chrono::milliseconds pause = kFirstPause;
  while (true) {
    auto taken = flock_fd(lock.fd_, LOCK_EX | LOCK_NB, path);
    if (!taken) return fail(taken.error());
    if (*taken) return std::optional<FileLock>(std::move(lock));
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return std::optional<FileLock>();
    if (!told && now - start >= notice_after) {
      told = true;
      on_long_wait();
    }
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, kLongestPause);
  }
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}

}  // namespace vostrel::fs
