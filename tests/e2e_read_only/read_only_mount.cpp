#include "e2e_read_only/read_only_mount.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace vostrel::e2e {

namespace {

std::string os_failure(const std::string& what) { return what + ": " + std::strerror(errno); }

// Writes `text` to the process file `path`; empty when done, else why not.
std::string write_proc_file(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return os_failure(path);
  const bool whole = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const std::string failure = whole ? std::string() : os_failure(path);
  ::close(fd);
  return failure;
}

std::string enter_once() {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return os_failure("unshare");
  // Root inside the namespace, mapped to ourselves, may mount there.
  if (auto why = write_proc_file("/proc/self/setgroups", "deny"); !why.empty()) return why;
  if (auto why = write_proc_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1"); !why.empty())
    return why;
  if (auto why = write_proc_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"); !why.empty())
    return why;
  // Mounts made from here on must not reach the host.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return os_failure("mount --make-rprivate /");
  return {};
}

// The flags of the mount under `folder` that a remount inside a user
// namespace must repeat: the kernel refuses to drop them there.
unsigned long locked_flags(const struct statvfs& info) {
  unsigned long flags = 0;
  if (info.f_flag & ST_NOSUID) flags |= MS_NOSUID;
  if (info.f_flag & ST_NODEV) flags |= MS_NODEV;
  if (info.f_flag & ST_NOEXEC) flags |= MS_NOEXEC;
  if (info.f_flag & ST_NOATIME) flags |= MS_NOATIME;
  if (info.f_flag & ST_NODIRATIME) flags |= MS_NODIRATIME;
  if (info.f_flag & ST_RELATIME) flags |= MS_RELATIME;
  return flags;
}

}  // namespace

std::string enter_private_namespaces() {
  static const std::string answer = enter_once();
  return answer;
}

ReadOnlyMount::ReadOnlyMount(std::filesystem::path folder) : folder_(std::move(folder)) {
  struct statvfs info {};
  if (::statvfs(folder_.c_str(), &info) != 0) {
    ADD_FAILURE() << os_failure("statvfs " + folder_.string());
    return;
  }
  if (::mount(folder_.c_str(), folder_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    ADD_FAILURE() << os_failure("mount --bind " + folder_.string());
    return;
  }
  const unsigned long flags = MS_REMOUNT | MS_BIND | MS_RDONLY | locked_flags(info);
  if (::mount(nullptr, folder_.c_str(), nullptr, flags, nullptr) != 0) {
    ADD_FAILURE() << os_failure("mount -o remount,ro,bind " + folder_.string());
    ::umount2(folder_.c_str(), MNT_DETACH);
    return;
  }
  active_ = true;
}

ReadOnlyMount::~ReadOnlyMount() {
  if (active_) ::umount2(folder_.c_str(), MNT_DETACH);
}

}  // namespace vostrel::e2e
