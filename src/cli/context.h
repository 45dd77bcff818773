// Finding the project a command works on.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>

#include "cli/error.h"
#include "index/indexer.h"
#include "project/project.h"

namespace vostrel::cli::context {

// At most this many folders are examined when walking up: the current folder
// and 31 of its ancestors.
inline constexpr int kMaxFoldersExamined = 32;

// True when `folder` holds a `project.json` whose metadata can be read
// (following links) and a `.vostrel` that is a folder (following links).
// `.vostrel` is not looked at when `project.json` fails. Never fails.
bool is_project_root(const std::filesystem::path& folder);

// The project root: `project` as given when it qualifies (its ancestors are
// never searched), else the no-project error carrying it. Without `project`,
// the nearest qualifying folder among the current folder and its 31 nearest
// ancestors; the no-project error carrying the current folder when none
// qualifies; the io error when the current folder cannot be determined.
std::expected<std::filesystem::path, error::CliError> find_project_root(
    const std::optional<std::filesystem::path>& project);

// An opened project: the record as read from the canonical root, and the
// handle on its index. The command owns both for its whole run.
struct OpenedProject {
  project::Project project;
  index::indexer::Indexer indexer;
};

// Finds the root (find_project_root), makes it canonical (an FS error at the
// root as found when that fails), loads `project.json` and opens the index,
// creating and migrating `.vostrel/index.db` when needed, with a page cache
// of `cache_kib` KiB (index::schema::kOneShotCacheKib for a process that runs
// one command, kLongLivedCacheKib for one that answers many); library
// failures are passed on as Core errors. Reads no Markdown file.
std::expected<OpenedProject, error::CliError> load_project(const std::optional<std::filesystem::path>& project,
                                                           std::int64_t cache_kib);

}  // namespace vostrel::cli::context
