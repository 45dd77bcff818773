/*
 * Makes the FS error for a file that holds another entity's id, and recognizes it again by its
 * errc and a fixed text prefix.
 */
#include "fs/another_ids_file.h"

#include <string>
#include <system_error>

namespace vostrel::fs {

namespace {

constexpr std::string_view kHolds = "holds id ";

}  // namespace

VostrelError another_ids_file(const std::filesystem::path& path, std::string_view wanted,
                              std::string_view held) {
  return VostrelError::fs_custom(path, std::errc::no_such_file_or_directory,
                                 std::string(kHolds) + std::string(held) + ", not " + std::string(wanted));
}

bool is_another_ids_file(const VostrelError& error) {
  // The prefix check tells this error apart from a real missing file, which has the same kind and
  // errc but carries os_error_text instead.
  return error.kind() == error::ErrorKind::Fs && error.os_error() == std::errc::no_such_file_or_directory &&
         error.text().starts_with(kHolds);
}

}  // namespace vostrel::fs
