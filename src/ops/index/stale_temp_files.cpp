#include "ops/index/stale_temp_files.h"

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include "fs/atomic.h"
#include "fs/env.h"
#include "fs/path_text.h"
#include "fs/paths.h"
#include "fs/store.h"
#include "index/events.h"
#include "index/walk.h"
#include "project/project.h"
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

// The paths, relative to the root as the records keep them, of the files
// that the task files under root/tasks list as their attachments; nothing
// when a folder under it cannot be listed or a task file cannot be read or
// parsed, since what they list is then unknown. A name stored before
// temporary names were refused to attachments may look like one; the
// task's record says it is not.
std::optional<std::unordered_set<std::string>> listed_attachments(const stdfs::path& root) {
  auto task_files = index::walk::list_md_files(root, "tasks");
  if (!task_files) {
    index::events::warn(index::events::Warning{
        .target = "vostrel::ops::index",
        .message = "task folder not listed; temporary files under attachments left as they are",
        .fields = {{"path", task_files.error().path()}, {"error", task_files.error().message()}},
    });
    return std::nullopt;
  }
  std::unordered_set<std::string> listed;
  for (const auto& path : *task_files) {
    auto task = fs::read_task(path);
    if (!task) {
      index::events::warn(index::events::Warning{
          .target = "vostrel::ops::index",
          .message = "task file not read; temporary files under attachments left as they are",
          .fields = {{"path", fs::path_text(path)}, {"error", task.error().message()}},
      });
      return std::nullopt;
    }
    for (const auto& attachment : task->metadata.attachments) {
      listed.insert(stdfs::path(attachment.rel_path).lexically_normal().generic_string());
    }
  }
  return listed;
}

// Removes the stale temporary files that replacing the project record left
// in the root: the root's own entries only, no folder of it entered, and
// nothing else of the root, which may hold any file of its users.
void remove_stale_record_temp_files(const stdfs::path& root, timestamp::Timestamp cutoff,
                                    fs::env::FileSystem& fs) {
  auto entries = fs.list_folder(root);
  if (!entries) return;
  const std::string record = project::record_path(root).filename().native();
  for (const fs::env::FolderEntry& entry : *entries) {
    if (!fs::atomic::is_temp_name_of(entry.name, record)) continue;
    const stdfs::path path = root / entry.name;
    if (regular_file_older_than(path, cutoff)) (void)fs.unlink(path);
  }
}

}  // namespace

void remove_stale_temp_files(const stdfs::path& root) {
  const timestamp::Timestamp cutoff = timestamp::now() - kStaleTempAge;
  fs::env::FileSystem& fs = fs::env::current();
  remove_stale_record_temp_files(root, cutoff, fs);
  // Read only when a temporary name turns up among the attachments; while
  // a task's list is unknown, any of them may be on it.
  bool attachments_read = false;
  std::optional<std::unordered_set<std::string>> attachments;
  auto may_be_attachment = [&](std::string_view folder_name, const stdfs::path& folder,
                               const stdfs::path& path) {
    if (folder_name != "attachments") return false;
    if (!attachments_read) {
      attachments = listed_attachments(root);
      attachments_read = true;
    }
    if (!attachments) return true;
    const std::string rel = std::string(folder_name) + "/" + path.lexically_relative(folder).generic_string();
    return attachments->contains(rel);
  };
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
      if (fs::atomic::is_temp_name(path.filename().native()) && regular_file_older_than(path, cutoff) &&
          !may_be_attachment(name, *folder, path)) {
        (void)fs.unlink(path);
      }
    }
  }
}

}  // namespace vostrel::ops::index_ops
