/*
 * Implements the FileSystem interface over raw POSIX calls and keeps the process-wide choice of
 * which FileSystem is in force. Each member makes one system call, or a retry loop around one, and
 * turns a failure into an FS error naming a path. current() reads an atomic pointer that
 * ScopedFileSystem sets and restores, falling back to the single PosixFileSystem from posix().
 */
#include "fs/env.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>

namespace vostrel::fs::env {

namespace {

namespace stdfs = std::filesystem;

Status fail_errno(const stdfs::path& path, int error) { return fail(VostrelError::fs_errno(path, error)); }

// 0 from a system call is success; anything else fails with errno.
Status checked(int rc, const stdfs::path& path) {
  if (rc != 0) return fail_errno(path, errno);
  return {};
}

// Returns fsync's last result with errno still as fsync left it, so callers can read the error
// straight after.
int fsync_retrying(int fd) {
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// Deleter for the unique_ptr in list_folder, so the folder handle is closed on the error return
// just as on the normal one.
struct FolderCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// Sockets, FIFOs and devices fall to Other; DT_UNKNOWN comes from file systems that leave d_type
// unfilled.
FolderEntry::Type type_of(unsigned char d_type) {
  switch (d_type) {
    case DT_UNKNOWN:
      return FolderEntry::Type::Unknown;
    case DT_DIR:
      return FolderEntry::Type::Folder;
    case DT_REG:
      return FolderEntry::Type::File;
    case DT_LNK:
      return FolderEntry::Type::Link;
    default:
      return FolderEntry::Type::Other;
  }
}

class PosixFileSystem final : public FileSystem {
 public:
  Result<int> create_exclusive(const stdfs::path& path) override {
    // O_NOFOLLOW with O_EXCL makes a link at path, even a dangling one, a failure rather than a
    // file created where the link points.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return fail(VostrelError::fs_errno(path, errno));
    return fd;
  }

  Result<int> open_lock_file(const stdfs::path& path) override {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return fail(VostrelError::fs_errno(path, errno));
    return fd;
  }

  Status write_all(int fd, std::string_view bytes, const stdfs::path& path) override {
    while (!bytes.empty()) {
      // write may take fewer bytes than offered; the loop advances past what was written and tries
      // again with the rest.
      const ssize_t n = ::write(fd, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail_errno(path, errno);
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  }

  Status sync_file(int fd, const stdfs::path& path) override { return checked(fsync_retrying(fd), path); }

  Status close_file(int fd, const stdfs::path& path) override {
    // On Linux the descriptor is gone even when close is interrupted, so
    // retrying could close a descriptor another thread just opened.
    if (::close(fd) != 0 && errno != EINTR) return fail_errno(path, errno);
    return {};
  }

  Status rename(const stdfs::path& from, const stdfs::path& to) override {
    return checked(::rename(from.c_str(), to.c_str()), to);
  }

  Status rename_noreplace(const stdfs::path& from, const stdfs::path& to) override {
    // AT_FDCWD resolves relative paths against the working directory, as rename does.
    return checked(::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE), to);
  }

  Status link(const stdfs::path& from, const stdfs::path& to) override {
    return checked(::link(from.c_str(), to.c_str()), to);
  }

  Status sync_folder(const stdfs::path& folder) override {
    const stdfs::path dir = folder.empty() ? stdfs::path(".") : folder;
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {};
    const int rc = fsync_retrying(fd);
    // Saved before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (rc != 0 && error != EINVAL) return fail_errno(dir, error);
    return {};
  }

  Status unlink(const stdfs::path& path) override { return checked(::unlink(path.c_str()), path); }

  Status make_folder(const stdfs::path& path) override { return checked(::mkdir(path.c_str(), 0777), path); }

  Status remove_folder(const stdfs::path& path) override { return checked(::rmdir(path.c_str()), path); }

  Result<int> open_for_reading(const stdfs::path& path) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(VostrelError::fs_errno(path, errno));
    return fd;
  }

  Result<std::vector<FolderEntry>> list_folder(const stdfs::path& folder) override {
    const std::unique_ptr<DIR, FolderCloser> dir(::opendir(folder.c_str()));
    if (!dir) return fail(VostrelError::fs_errno(folder, errno));
    std::vector<FolderEntry> entries;
    for (;;) {
      errno = 0;  // readdir reports an error only through errno
      const dirent* entry = ::readdir(dir.get());
      if (entry == nullptr) break;
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..")
        entries.push_back(FolderEntry{std::string(name), type_of(entry->d_type)});
    }
    // On error, the entries gathered so far are dropped, so a caller never gets a partial listing.
    if (errno != 0) return fail(VostrelError::fs_errno(folder, errno));
    return entries;
  }
};

// Null while no ScopedFileSystem is alive; current() then uses posix().
std::atomic<FileSystem*> installed{nullptr};

}  // namespace

FileSystem& posix() {
  // A function-local static is built once, on the first call, even when threads race to reach it.
  static PosixFileSystem fs;
  return fs;
}

FileSystem& current() {
  // The acquire load pairs with the stores in ScopedFileSystem, so a thread that sees the pointer
  // also sees the object it points to.
  FileSystem* fs = installed.load(std::memory_order_acquire);
  return fs != nullptr ? *fs : posix();
}

// exchange hands back what was in force, so scopes ended in reverse order restore each other: with
// A and then B alive, B's end puts A back, and A's end puts back null, which means posix().
ScopedFileSystem::ScopedFileSystem(FileSystem& fs)
    : previous_(installed.exchange(&fs, std::memory_order_acq_rel)) {}

ScopedFileSystem::~ScopedFileSystem() { installed.store(previous_, std::memory_order_release); }

}  // namespace vostrel::fs::env
