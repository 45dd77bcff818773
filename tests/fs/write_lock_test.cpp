/*
 * Tests the project write lock. write_lock::take locks the file at write_lock::path_of(root),
 * waiting up to Wait::limit and calling Wait::on_long_wait once a wait passes one second. held
 * probes the lock from a fresh descriptor, and LockHolder plays another writer keeping the lock
 * until released. A refusal after the limit is an FS error with timed_out.
 */
#include "fs/write_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "support/lock_holder.h"
#include "support/temp_dir.h"

namespace vostrel::fs {
namespace {

using std::chrono::milliseconds;

// Whether anyone holds the lock on `path`: a descriptor of our own cannot
// take it.
bool held(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // EWOULDBLOCK means another open file holds the lock, and any other failure counts as not held.
  // A probe that succeeds is dropped again by close.
  const bool taken_by_someone = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return taken_by_someone;
}

class WriteLockTest : public ::testing::Test {
 protected:
  std::filesystem::path lock_path() const { return write_lock::path_of(dir_.path()); }

  // A wait of `limit` that records every path it is told about.
  write_lock::Wait wait_of(milliseconds limit) {
    write_lock::Wait wait;
    wait.limit = limit;
    // Captures this, so the Wait must not outlive the fixture.
    wait.on_long_wait = [this](const std::filesystem::path& lock) { told_.push_back(lock); };
    return wait;
  }

  test::TempDir dir_;
  std::vector<std::filesystem::path> told_;
};

TEST_F(WriteLockTest, AFreeLockIsTakenAtOnceAndHeldUntilReleased) {
  {
    auto lock = write_lock::take(dir_.path(), wait_of(milliseconds(200)));
    ASSERT_TRUE(lock) << lock.error().message();
    EXPECT_TRUE(held(lock_path()));
  }
  // Leaving the scope destroyed the lock object, which released the lock.
  EXPECT_FALSE(held(lock_path()));
  EXPECT_TRUE(told_.empty());
}

TEST_F(WriteLockTest, ALockAnotherProcessKeepsFailsAfterTheLimitNamingTheLockFile) {
  test::LockHolder other(lock_path());
  auto lock = write_lock::take(dir_.path(), wait_of(milliseconds(300)));
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().code(), "FS");
  // Running out of time reports timed_out under the FS code.
  EXPECT_EQ(lock.error().os_error(), std::errc::timed_out);
  EXPECT_EQ(lock.error().message(), "filesystem error at " + lock_path().string() +
                                        ": another writer holds the project's write lock");
  // Shorter than the second after which a waiter is told.
  EXPECT_TRUE(told_.empty());
}

TEST_F(WriteLockTest, AWaitPastOneSecondIsToldOnceAndEndsWhenTheOtherWriterLetsGo) {
  test::LockHolder other(lock_path());
  write_lock::Wait wait;
  wait.on_long_wait = [&](const std::filesystem::path& lock) {
    told_.push_back(lock);
    // Releasing inside the callback lets take succeed afterwards, so the wait goes on after the
    // notice.
    other.release();
  };
  auto lock = write_lock::take(dir_.path(), wait);
  ASSERT_TRUE(lock) << lock.error().message();
  EXPECT_EQ(told_, std::vector<std::filesystem::path>{lock_path()});
  EXPECT_TRUE(held(lock_path()));
}

TEST_F(WriteLockTest, ALongerWaitIsStillToldOnlyOnce) {
  test::LockHolder other(lock_path());
  auto lock = write_lock::take(dir_.path(), wait_of(milliseconds(1500)));
  ASSERT_FALSE(lock);
  // The 1.5 s limit passes the one-second mark, and the notice still comes exactly once.
  EXPECT_EQ(told_, std::vector<std::filesystem::path>{lock_path()});
}

TEST(WriteLockWait, WaitsAtMostThirtySecondsByDefault) {
  EXPECT_EQ(write_lock::Wait{}.limit, std::chrono::seconds(30));
  // A default Wait has no callback, so a long wait then goes unreported.
  EXPECT_FALSE(write_lock::Wait{}.on_long_wait);
}

}  // namespace
}  // namespace vostrel::fs
