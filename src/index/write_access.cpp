/*
 * Checks with access() and W_OK whether this process may write a path, and builds the error
 * reported when the index cannot be changed; other access() failures count as writable.
 */
#include "index/write_access.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "error/os_error.h"

namespace vostrel::index {

std::optional<std::errc> cannot_write(const std::filesystem::path& path) {
  if (::access(path.c_str(), W_OK) == 0) return std::nullopt;
  if (errno == EROFS || errno == EACCES || errno == EPERM) return static_cast<std::errc>(errno);
  return std::nullopt;
}

std::optional<std::errc> read_only_because(const std::filesystem::path& db_path) {
  // The folder is checked first, so a read-only folder is reported even when the database file
  // itself is writable.
  if (auto why = cannot_write(db_path.parent_path())) return why;
  return cannot_write(db_path);
}

VostrelError unwritable_index(const std::filesystem::path& db_path, std::errc why, std::string_view what) {
  return VostrelError::fs_custom(db_path, why,
                                 std::string(what) + ": " + error::os_error_text(std::make_error_code(why)));
}

}  // namespace vostrel::index
