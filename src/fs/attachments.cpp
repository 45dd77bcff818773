#include "fs/attachments.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "fs/atomic.h"
#include "fs/paths.h"
#include "unicode/unicode.h"

namespace vostrel::fs::attachments {

namespace {

namespace stdfs = std::filesystem;

std::string stored_name(const uuid::Uuid& id, std::string_view filename) {
  return fmt::format("{}__{}", uuid::to_string(id), filename);
}

// The whole file at `path`, or the errno of the failure.
std::expected<std::string, int> read_file(const stdfs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return std::unexpected(error);
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

}  // namespace

Result<std::string> sanitize_filename(std::string_view name) {
  const std::string_view trimmed = unicode::trim(name);
  auto refuse = [](const char* message) { return fail(VostrelError::internal(message)); };
  if (trimmed.empty()) return refuse("attachment filename empty");
  if (trimmed.front() == '.') return refuse("attachment filename cannot start with '.'");
  if (trimmed.find_first_of("/\\") != std::string_view::npos) {
    return refuse("attachment filename must not contain path separators");
  }
  if (trimmed.find("..") != std::string_view::npos) {
    return refuse("attachment filename must not contain '..'");
  }
  for (char c : trimmed) {
    if (static_cast<unsigned char>(c) < 0x20) {
      return refuse("attachment filename contains control characters");
    }
  }
  return std::string(trimmed);
}

Result<stdfs::path> attachment_path(const stdfs::path& root, const parser::id::EntityId& task,
                                    const uuid::Uuid& id, std::string_view filename) {
  auto name = sanitize_filename(filename);
  if (!name) return fail(name.error());
  return paths::validate_within_root(root,
                                     root / "attachments" / task.str() / stored_name(id, *name));
}

std::string attachment_rel_path(const parser::id::EntityId& task, const uuid::Uuid& id,
                                std::string_view filename) {
  return fmt::format("attachments/{}/{}", task.str(), stored_name(id, filename));
}

Result<stdfs::path> store_attachment_bytes(const stdfs::path& root,
                                           const parser::id::EntityId& task, const uuid::Uuid& id,
                                           std::string_view filename, std::string_view bytes) {
  auto path = attachment_path(root, task, id, filename);
  if (!path) return fail(path.error());
  const stdfs::path folder = path->parent_path();
  std::error_code error;
  stdfs::create_directories(folder, error);
  if (error) return fail(VostrelError::fs(folder, error));
  if (auto written = atomic::atomic_write(*path, bytes); !written) return fail(written.error());
  return *path;
}

Result<std::string> read_attachment_by_rel(const stdfs::path& root, const stdfs::path& rel) {
  auto path = paths::validate_within_root(root, root / rel);
  if (!path) return fail(path.error());
  auto bytes = read_file(*path);
  if (!bytes) return fail(VostrelError::fs_errno(*path, bytes.error()));
  return std::move(*bytes);
}

}  // namespace vostrel::fs::attachments
