/*
 * Takes the project's lock file, waiting up to the caller's limit, and reports a wait that ran out
 * as an FS timed_out error.
 */
#include "fs/write_lock.h"

#include <system_error>

namespace vostrel::fs::write_lock {

namespace {

constexpr std::chrono::milliseconds kTellAfter = std::chrono::seconds(1);

}  // namespace

std::filesystem::path path_of(const std::filesystem::path& root) { return root / ".vostrel" / "write.lock"; }

Result<FileLock> take(const std::filesystem::path& root, const Wait& wait) {
  const std::filesystem::path path = path_of(root);
  std::function<void()> tell;
  // tell stays empty when the caller gave no callback; otherwise it passes the lock path to that
  // callback.
  if (wait.on_long_wait) tell = [&] { wait.on_long_wait(path); };
  auto lock = FileLock::acquire_within(path, wait.limit, kTellAfter, tell);
  if (!lock) return fail(lock.error());
  // A successful call that holds no lock means the limit ran out.
  if (!*lock) {
    return fail(
        VostrelError::fs_custom(path, std::errc::timed_out, "another writer holds the project's write lock"));
  }
  return std::move(**lock);
}

}  // namespace vostrel::fs::write_lock
