// The project's write lock: one writer at a time per project, across
// processes, and none of them waiting for it without end.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>

#include "error/error.h"
#include "fs/file_lock.h"

namespace vostrel::fs::write_lock {

// How a taker waits for the lock.
struct Wait {
  // The longest wait; a legitimate writer (a rebuild of a large project)
  // holds the lock a few seconds at most.
  std::chrono::milliseconds limit = std::chrono::seconds(30);
  // Called once, on the waiting thread, with the lock file's path when the
  // wait has lasted one second: a front end tells its user there. Empty:
  // nobody is told.
  std::function<void(const std::filesystem::path& lock)> on_long_wait;
};

// "<root>/.vostrel/write.lock".
std::filesystem::path path_of(const std::filesystem::path& root);

// Takes the write lock of the project at `root` (fs::FileLock on
// path_of(root); file and folder created when missing), waiting at most
// `wait.limit` while another writer holds it. Errors: those of
// FileLock::acquire_within; after the limit, FS at the lock file (errc
// timed_out) "another writer holds the project's write lock".
Result<FileLock> take(const std::filesystem::path& root, const Wait& wait);

}  // namespace vostrel::fs::write_lock
