#include "fs/atomic.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "fs/descriptor.h"
#include "fs/env.h"
#include "fs/path_parts.h"
#include "fs/read.h"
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
  return parent / fmt::format("{}{}{}-{:016x}", name, kTempMark, ::getpid(), next_random());
}

// Creates a temporary file for `name` in `parent` exclusively, under a fresh
// name on a collision: its path and descriptor.
Result<std::pair<stdfs::path, int>> create_temp(env::FileSystem& fs, const stdfs::path& parent,
                                                const std::string& name) {
  for (int attempt = 1;; ++attempt) {
    stdfs::path temp = temp_path(parent, name);
    auto created = fs.create_exclusive(temp);
    if (created) return std::pair{std::move(temp), *created};
    if (created.error().os_error() != std::errc::file_exists || attempt == kNameAttempts) {
      // Nothing of ours exists at `temp`: whatever is there is left alone.
      return fail(created.error());
    }
  }
}

// The parts of `path`, which must have a parent folder and a file name:
// INTERNAL otherwise.
Result<PathParts> file_parts(const stdfs::path& path) {
  auto parts = split_path(path);
  const std::string shown = unicode::lossy_utf8(path.native());
  if (!parts) return fail(VostrelError::internal(fmt::format("path has no parent: {}", shown)));
  if (!parts->name) {
    return fail(VostrelError::internal(fmt::format("path has no file name: {}", shown)));
  }
  return std::move(*parts);
}

// Writes all of `bytes` to the new temporary file `fd`, syncs and closes
// it; `fd` is closed in every case, and on failure the file is removed.
Status fill_temp(env::FileSystem& fs, int fd, const stdfs::path& temp, std::string_view bytes) {
  Status done = fs.write_all(fd, bytes, temp);
  if (done) done = fs.sync_file(fd, temp);
  if (auto closed = fs.close_file(fd, temp); done && !closed) done = closed;
  if (!done) (void)fs.unlink(temp);
  return done;
}

// Moves the finished temporary file to `target`: replacing what is there, or
// only when nothing is. On failure the temporary file is removed.
Status install(env::FileSystem& fs, const stdfs::path& temp, const stdfs::path& target, bool replace) {
  Status moved = replace ? fs.rename(temp, target) : fs.rename_noreplace(temp, target);
  if (!replace && !moved &&
      (moved.error().os_error() == std::errc::invalid_argument ||
       moved.error().os_error() == std::errc::function_not_supported)) {
    // No no-replace rename on this file system: a hard link refuses an
    // existing name just the same.
    moved = fs.link(temp, target);
    if (moved) {
      // The target is in place; the temporary name must still go, as
      // nothing may be left for a listing to pick up.
      if (auto removed = fs.unlink(temp); !removed) return removed;
      return {};
    }
  }
  if (!moved) (void)fs.unlink(temp);
  return moved;
}

Status write_then_install(const stdfs::path& path, std::string_view bytes, bool replace) {
  auto parts = file_parts(path);
  if (!parts) return fail(parts.error());
  env::FileSystem& fs = env::current();
  auto created = create_temp(fs, parts->parent, unicode::lossy_utf8(parts->name->native()));
  if (!created) return fail(created.error());
  const auto& [temp, fd] = *created;
  if (auto filled = fill_temp(fs, fd, temp, bytes); !filled) return filled;
  if (auto installed = install(fs, temp, parts->parent / *parts->name, replace); !installed) {
    return fail(VostrelError::fs(path, installed.error().os_error()));
  }
  return fs.sync_folder(parts->parent);
}

// Refuses more bytes than the project reads back from one file, so that
// nothing it writes (a document, an entity file, a sidecar, a rendered
// template) becomes a file that every later read, rebuild and export fails
// on.
Status within_read_bound(const stdfs::path& path, std::string_view bytes) {
  if (bytes.size() <= read::kMarkdownLimit) return {};
  return fail(file_too_large(path));
}

// Copies what remains to be read of `from` (the file at `from_path`) into
// the temporary file `to` at `temp`, then syncs and closes `to`; `to` is
// closed in every case, and on failure the temporary file is removed.
Status copy_into_temp(env::FileSystem& fs, int from, const stdfs::path& from_path, int to,
                      const stdfs::path& temp) {
  std::vector<char> buffer(std::size_t{1} << 20);
  Status done;
  while (done) {
    const ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      done = fail(VostrelError::fs_errno(from_path, errno));
    } else if (n == 0) {
      break;
    } else {
      done = fs.write_all(to, std::string_view(buffer.data(), static_cast<std::size_t>(n)), temp);
    }
  }
  if (done) done = fs.sync_file(to, temp);
  if (auto closed = fs.close_file(to, temp); done && !closed) done = closed;
  if (!done) (void)fs.unlink(temp);
  return done;
}

}  // namespace

VostrelError file_too_large(const stdfs::path& path) {
  return VostrelError::fs_custom(path, std::errc::file_too_large, "file too large");
}

Status atomic_write(const stdfs::path& path, std::string_view bytes) {
  if (auto bounded = within_read_bound(path, bytes); !bounded) return bounded;
  return write_then_install(path, bytes, true);
}

Status atomic_write_unbounded(const stdfs::path& path, std::string_view bytes) {
  return write_then_install(path, bytes, true);
}

Status atomic_create(const stdfs::path& path, std::string_view bytes) {
  if (auto bounded = within_read_bound(path, bytes); !bounded) return bounded;
  return write_then_install(path, bytes, false);
}

Result<stdfs::path> create_temp_beside(const stdfs::path& target) {
  auto parts = file_parts(target);
  if (!parts) return fail(parts.error());
  env::FileSystem& fs = env::current();
  auto created = create_temp(fs, parts->parent, unicode::lossy_utf8(parts->name->native()));
  if (!created) return fail(created.error());
  auto& [temp, fd] = *created;
  if (auto closed = fs.close_file(fd, temp); !closed) {
    (void)fs.unlink(temp);
    return fail(closed.error());
  }
  return std::move(temp);
}

Status sync_then_install_new(const stdfs::path& temp, const stdfs::path& target) {
  auto parts = file_parts(target);
  if (!parts) return fail(parts.error());
  env::FileSystem& fs = env::current();
  auto fd = fs.open_for_reading(temp);
  if (!fd) {
    (void)fs.unlink(temp);
    return fail(fd.error());
  }
  Status synced = fs.sync_file(*fd, temp);
  if (auto closed = fs.close_file(*fd, temp); synced && !closed) synced = closed;
  if (!synced) {
    (void)fs.unlink(temp);
    return synced;
  }
  if (auto installed = install(fs, temp, parts->parent / *parts->name, false); !installed) {
    return fail(VostrelError::fs(target, installed.error().os_error()));
  }
  return fs.sync_folder(parts->parent);
}

Result<bool> unshare(const stdfs::path& path) {
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0) {
    if (errno == ENOENT) return false;
    return fail(VostrelError::fs_errno(path, errno));
  }
  if (!S_ISREG(named.st_mode) || named.st_nlink <= 1) return false;
  auto parts = file_parts(path);
  if (!parts) return fail(parts.error());
  env::FileSystem& fs = env::current();
  auto opened = fs.open_for_reading(path);
  if (!opened) return fail(opened.error());
  const Descriptor original(*opened);
  struct stat info {};
  if (::fstat(original.get(), &info) != 0) return fail(VostrelError::fs_errno(path, errno));
  // What was opened is no longer what was looked at: whoever judges the
  // name next sees what stands there now.
  if (info.st_dev != named.st_dev || info.st_ino != named.st_ino) return false;
  auto created = create_temp(fs, parts->parent, unicode::lossy_utf8(parts->name->native()));
  if (!created) return fail(created.error());
  const auto& [temp, fd] = *created;
  if (::fchmod(fd, info.st_mode & 07777) != 0) {
    const int error = errno;
    (void)fs.close_file(fd, temp);
    (void)fs.unlink(temp);
    return fail(VostrelError::fs_errno(temp, error));
  }
  if (auto copied = copy_into_temp(fs, original.get(), path, fd, temp); !copied) return fail(copied.error());
  if (auto installed = install(fs, temp, path, true); !installed) {
    return fail(VostrelError::fs(path, installed.error().os_error()));
  }
  if (auto synced = fs.sync_folder(parts->parent); !synced) return fail(synced.error());
  return true;
}

bool is_temp_name(std::string_view name) {
  const auto mark = name.rfind(kTempMark);
  if (mark == std::string_view::npos || mark == 0) return false;
  const std::string_view rest = name.substr(mark + kTempMark.size());
  const auto dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos) return false;
  const std::string_view pid = rest.substr(0, dash);
  const std::string_view random = rest.substr(dash + 1);
  const auto decimal = [](char c) { return c >= '0' && c <= '9'; };
  const auto hex = [&](char c) { return decimal(c) || (c >= 'a' && c <= 'f'); };
  return std::all_of(pid.begin(), pid.end(), decimal) && random.size() == 16 &&
         std::all_of(random.begin(), random.end(), hex);
}

bool is_temp_name_of(std::string_view name, std::string_view target) {
  // The last mark is where is_temp_name reads the process id from.
  return !target.empty() && name.starts_with(target) && name.rfind(kTempMark) == target.size() &&
         is_temp_name(name);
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
