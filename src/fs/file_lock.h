// An exclusive advisory lock on a lock file, for writers that must take
// turns across processes.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "error/error.h"

namespace vostrel::fs {

// An exclusive flock held for the object's lifetime (or the process's, if
// shorter). Locks belong to the open file description and every acquire
// opens the file anew, so two holders exclude each other whether they are
// two processes or two threads of one. Not re-entrant: a thread that
// acquires a lock it already holds waits forever (acquire) or until its
// limit (acquire_within).
class FileLock {
 public:
  // Creates the folder of `path` when missing, opens `path` (created when
  // missing, its contents never matter) through fs::env::current(), and
  // waits as long as another holder has it. Errors: FS naming the folder
  // when it cannot be created; FS naming `path` when it cannot be opened or
  // locked.
  static Result<FileLock> acquire(const std::filesystem::path& path);

  // As acquire, but waits at most `limit`: nothing when another holder
  // still has the lock then. The wait sleeps between tries, at most a few
  // tens of milliseconds at a time, so a lock released meanwhile is taken
  // soon after. `on_long_wait`, when set, is called once, on this thread,
  // as soon as the wait has lasted `notice_after`. Same errors.
  static Result<std::optional<FileLock>> acquire_within(const std::filesystem::path& path,
                                                        std::chrono::milliseconds limit,
                                                        std::chrono::milliseconds notice_after,
                                                        const std::function<void()>& on_long_wait);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&&) = delete;
  ~FileLock();

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace vostrel::fs
