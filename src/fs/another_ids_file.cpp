#include "fs/another_ids_file.h"

#include <string>

namespace vostrel::fs {

VostrelError another_ids_file(const std::filesystem::path& path, std::string_view wanted,
                              std::string_view held) {
  return VostrelError::fs_custom(path, std::errc::no_such_file_or_directory,
                                 "holds id " + std::string(held) + ", not " + std::string(wanted));
}

}  // namespace vostrel::fs
