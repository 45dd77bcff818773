// Clearing away the temporary files that writes killed halfway left in the
// folders the index walks, in those of attachments and comment sidecars, and
// those of the project record in the root.
#pragma once

#include <chrono>
#include <filesystem>

namespace vostrel::ops::index_ops {

// How old a temporary file must be to count as left behind: no write that is
// still running keeps one nearly that long.
inline constexpr std::chrono::hours kStaleTempAge{1};

// Removes each regular file named as a temporary file of the atomic write
// (fs::atomic::is_temp_name) and last modified more than kStaleTempAge before
// timestamp::now(), at any depth under the entity folders "tasks", "epics",
// "docs", "sprints" and "milestones", the attachments folder "attachments"
// and the comment sidecars' folder ".vostrel/comments" (each as
// fs::paths::project_folder admits it), except a file that a task file under
// "tasks" lists as its attachment, whatever its name. While any folder under
// "tasks" cannot be listed (index::walk::list_md_files), or any task file
// under it cannot be read or parsed, what they list is unknown, so nothing
// under "attachments" is removed, and a warning is raised through
// index::events (target "vostrel::ops::index"; message "task folder not
// listed; temporary files under attachments left as they are" with the
// first such folder's path and error, or "task file not read; temporary
// files under attachments left as they are" with the first such task
// file's path and error) when a file is left there for that reason.
// Dot-named entries below them are skipped as the index walk skips them, and
// no link below a folder is followed or removed. In the root itself only
// the temporary files of the project record (fs::atomic::is_temp_name_of
// "project.json"), regular files older than that, are removed: no other
// file, no link and nothing in a folder of the root. Best effort: what
// cannot be listed or removed stays. Listing the root and removals go
// through fs::env::current().
void remove_stale_temp_files(const std::filesystem::path& root);

}  // namespace vostrel::ops::index_ops
