#include <algorithm>
#include <system_error>

#include "fs/store.h"

namespace vostrel::fs {

namespace stdfs = std::filesystem;

Result<std::vector<stdfs::path>> list_md_files(const stdfs::path& folder) {
  std::vector<stdfs::path> found;
  std::error_code error;
  stdfs::directory_iterator it(folder, error);
  if (error) return fail(VostrelError::fs(folder, error));
  for (const stdfs::directory_iterator end; it != end; it.increment(error)) {
    const stdfs::path name = it->path().filename();
    // path::extension() already treats a name that is only a dot and "md"
    // as having no extension.
    if (name.extension().native() == ".md") found.push_back(folder / name);
  }
  if (error) return fail(VostrelError::fs(folder, error));
  // Directory order is the file system's; listings must not depend on it.
  std::stable_sort(found.begin(), found.end(), [](const stdfs::path& a, const stdfs::path& b) {
    return a.filename().native() < b.filename().native();
  });
  return found;
}

}  // namespace vostrel::fs
