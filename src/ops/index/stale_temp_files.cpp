#include "ops/index/stale_temp_files.h"

#include <sys/stat.h>

#include <cstdint>
#include <string_view>
#include <system_error>

#include "fs/atomic.h"
#include "fs/env.h"
#include "fs/paths.h"
#include "timestamp/timestamp.h"

namespace vostrel::ops::index_ops {

namespace {

namespace stdfs = std::filesystem;

// The entity folders, and the folders of the other files writes replace:
// attachments and comment sidecars.
constexpr std::string_view kSweptFolders[] = {
    "tasks", "epics", "docs", "sprints", "milestones", "attachments", ".vostrel/comments"};

// True when `path` itself (a link is not followed) is a regular file last
// modified before `cutoff`.
bool regular_file_older_than(const stdfs::path& path, timestamp::Timestamp cutoff) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const auto modified = timestamp::Timestamp(std::chrono::seconds(info.st_mtim.tv_sec) +
                                             std::chrono::nanoseconds(info.st_mtim.tv_nsec));
  return modified < cutoff;
}

}  // namespace

void remove_stale_temp_files(const stdfs::path& root) {
  const timestamp::Timestamp cutoff = timestamp::now() - kStaleTempAge;
  fs::env::FileSystem& fs = fs::env::current();
  for (std::string_view name : kSweptFolders) {
    auto folder = fs::paths::project_folder(root, name);
    if (!folder) continue;
    std::error_code error;
    // Links below the folder are listed, never followed.
    for (stdfs::recursive_directory_iterator
             it(*folder, stdfs::directory_options::skip_permission_denied, error),
         end;
         !error && it != end; it.increment(error)) {
      const stdfs::path& path = it->path();
      if (path.filename().native().starts_with('.')) {
        it.disable_recursion_pending();
        continue;
      }
      if (fs::atomic::is_temp_name(path.filename().native()) && regular_file_older_than(path, cutoff)) {
        (void)fs.unlink(path);
      }
    }
  }
}

}  // namespace vostrel::ops::index_ops
