// Another process holding an exclusive flock on a file, for tests of a
// writer that has to wait for a lock. Header-only.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace vostrel::test {

class LockHolder {
 public:
  // Starts a child process that opens `path` (folders and file created when
  // missing), takes an exclusive flock on it and holds it until release()
  // or the object goes away; returns once the lock is held. Aborts the test
  // program when no child can be made or the child cannot take the lock.
  explicit LockHolder(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    int ready[2];
    int release[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ < 0) std::abort();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
      if (::write(ready[1], "x", 1) != 1) ::_exit(1);
      char byte;
      while (::read(release[0], &byte, 1) < 0 && errno == EINTR) {
      }
      ::_exit(0);  // the end of the process releases the lock
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char byte;
    ssize_t got;
    while ((got = ::read(ready[0], &byte, 1)) < 0 && errno == EINTR) {
    }
    ::close(ready[0]);
    if (got != 1) std::abort();
  }
  ~LockHolder() { release(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  // Ends the child, so the lock is free once this returns. Safe to call
  // twice, and from a callback of the code under test.
  void release() {
    if (pid_ <= 0) return;
    ::close(release_);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;  // closing it tells the child to end
};

}  // namespace vostrel::test
