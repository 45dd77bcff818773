#include "fs/folder.h"

#include <system_error>

namespace vostrel::fs {

Status create_folder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fail(VostrelError::fs(folder, error));
  return {};
}

}  // namespace vostrel::fs
