// Clearing away the temporary files that writes killed halfway left in the
// folders the index walks and in those of attachments and comment sidecars.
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
// "tasks" lists as its attachment, whatever its name. While any task file
// under "tasks" cannot be read or parsed, what it lists is unknown, so
// nothing under "attachments" is removed, and a warning is raised through
// index::events (target "vostrel::ops::index", the first such task file's
// path and error) when a file is left there for that reason.
// Dot-named entries below them are skipped as the index walk skips them, and
// no link below a folder is followed or removed. Best effort: what cannot be
// listed or removed stays. Removals go through fs::env::current().
void remove_stale_temp_files(const std::filesystem::path& root);

}  // namespace vostrel::ops::index_ops
