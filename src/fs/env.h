// The primitive file-system calls that every change to project files goes
// through: creating and filling temporary files, syncing, renaming, linking,
// removing, and making or removing folders; and the calls reads start with:
// opening a file for reading (fs/read.h) and listing a folder (the walks
// of the documents and of the index). They sit behind one interface so that
// tests can put a file system in place that fails a chosen call, and so
// check that no such failure loses or mangles a file, and how a failed read
// is reported.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"

namespace vostrel::fs::env {

// One entry of a folder, as the folder's listing gives it.
struct FolderEntry {
  // The entry's own kind (a link is a link, whatever it leads to), where the
  // file system tells it in the listing; Unknown where it does not, and the
  // caller must look (lstat) itself. Knowing it from the listing spares a
  // walk of a large folder one look per file.
  enum class Type { Unknown, Folder, File, Link, Other };

  std::string name;
  Type type = Type::Unknown;

  bool operator==(const FolderEntry&) const = default;
};

// Every member reports a failure as an FS error carrying the
// operating-system error (os_error()), so callers can branch on it.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Creates a file at `path` for writing, only when nothing is there (not
  // even a dangling link), with permission bits 0666 less the umask, closed
  // on exec; returns its descriptor. Errors: FS naming `path` (EEXIST when
  // something is there).
  virtual Result<int> create_exclusive(const std::filesystem::path& path) = 0;

  // Opens the file at `path` for reading and writing, creating it when
  // missing, without following a link at its last name, closed on exec: for
  // lock files, whose contents never matter. Returns its descriptor.
  // Errors: FS naming `path`.
  virtual Result<int> open_lock_file(const std::filesystem::path& path) = 0;

  // Writes all of `bytes` to `fd` (going on after short or interrupted
  // writes). Errors: FS naming `path`, the file `fd` was opened on.
  virtual Status write_all(int fd, std::string_view bytes, const std::filesystem::path& path) = 0;

  // Makes `fd`'s data durable: fsync, repeated while interrupted. Errors: FS
  // naming `path`.
  virtual Status sync_file(int fd, const std::filesystem::path& path) = 0;

  // Closes `fd`; the descriptor is released whatever the outcome (an
  // interrupted close counts as done). Errors: FS naming `path` (e.g. a
  // write error the file system reports only now).
  virtual Status close_file(int fd, const std::filesystem::path& path) = 0;

  // Renames `from` to `to`, replacing what is at `to` (a link there is
  // replaced, not followed). Errors: FS naming `to`.
  virtual Status rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;

  // Renames `from` to `to` only when nothing is at `to`, in one step.
  // Errors: FS naming `to`: EEXIST when something is there; EINVAL or ENOSYS
  // when the file system cannot rename without replacing.
  virtual Status rename_noreplace(const std::filesystem::path& from, const std::filesystem::path& to) = 0;

  // Gives the file `from` the second name `to`, only when nothing is at
  // `to`. Errors: FS naming `to` (EEXIST when something is there).
  virtual Status link(const std::filesystem::path& from, const std::filesystem::path& to) = 0;

  // Makes the entries of `folder` durable: opens it and fsyncs it, repeated
  // while interrupted ("." when `folder` is empty). A folder that cannot be
  // opened (no read permission) or a file system that cannot sync folders
  // (EINVAL) counts as done: the durability of the entries is then the file
  // system's. Errors: FS naming the folder.
  virtual Status sync_folder(const std::filesystem::path& folder) = 0;

  // Removes the name `path`: a file, or a link itself, never a folder and
  // never what a link leads to. Errors: FS naming `path` (ENOENT when
  // nothing is there, EISDIR for a folder).
  virtual Status unlink(const std::filesystem::path& path) = 0;

  // Creates the folder `path` (0777 less the umask); its parent must exist.
  // Errors: FS naming `path` (EEXIST when something is there).
  virtual Status make_folder(const std::filesystem::path& path) = 0;

  // Removes the empty folder `path`. Errors: FS naming `path` (ENOTEMPTY,
  // ENOTDIR for anything but a folder).
  virtual Status remove_folder(const std::filesystem::path& path) = 0;

  // Opens the file at `path` read-only, following links, without blocking
  // (a FIFO opens at once), closed on exec; returns its descriptor, which
  // the caller closes. Errors: FS naming `path` (ENOENT when missing,
  // EACCES without read permission).
  virtual Result<int> open_for_reading(const std::filesystem::path& path) = 0;

  // The entries of the folder `folder` (without "." and ".."), in the order
  // the file system keeps them, the folder read to its end. Errors: FS
  // naming `folder` when it cannot be opened (ENOENT when missing, ENOTDIR
  // for anything but a folder, EACCES without read permission) or an error
  // ends its reading (EIO); no entry is given then.
  virtual Result<std::vector<FolderEntry>> list_folder(const std::filesystem::path& folder) = 0;
};

// The real file system: the POSIX calls, as the members describe.
FileSystem& posix();

// The file system in force for the whole process: the one of the newest live
// ScopedFileSystem, else posix().
FileSystem& current();

// Makes `fs` the file system in force while alive (tests only), restoring
// the previous one when it goes. `fs` must outlive it. Not meant to be
// nested out of order or swapped while other threads write.
class ScopedFileSystem {
 public:
  explicit ScopedFileSystem(FileSystem& fs);
  ~ScopedFileSystem();
  ScopedFileSystem(const ScopedFileSystem&) = delete;
  ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;

 private:
  FileSystem* previous_;
};

}  // namespace vostrel::fs::env
