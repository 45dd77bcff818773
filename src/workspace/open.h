// Opening the project to work on: its record and the handle on its index.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>

#include "fs/write_lock.h"
#include "index/indexer.h"
#include "project/project.h"
#include "workspace/error.h"

namespace vostrel::workspace {

// An opened project: the record as read from the canonical root, and the
// handle on its index. The front end owns both for its whole run.
struct OpenedProject {
  project::Project project;
  index::indexer::Indexer indexer;
};

// Finds the root (find_project_root), makes it canonical (Core carrying an FS
// error at the root as found when that fails), loads `project.json`, makes
// the index's files the project's own where another folder shares them
// through hard links (a `cp -al` copy, a snapshot;
// Indexer::own_shared_files, waiting for the write lock as `wait` says),
// builds the index from the files when `.vostrel/index.db` does not exist
// (a fresh clone; Indexer::index_if_missing, waiting as `wait` says) and
// opens it, migrating it when needed, rebuilds it in place when it
// was built for another folder (a project moved, renamed or copied;
// Indexer::rebuild_if_built_elsewhere, waiting as `wait` says), and gives it
// a page cache of `cache_kib` KiB (index::schema::kOneShotCacheKib for a
// process that runs one command, kLongLivedCacheKib for one that answers
// many); library failures are passed on as Core. An index that exists and
// was built for this folder is never re-indexed: opening it reads no
// Markdown file.
std::expected<OpenedProject, OpenError> open_project(const std::optional<std::filesystem::path>& project,
                                                     std::int64_t cache_kib,
                                                     const fs::write_lock::Wait& wait);

}  // namespace vostrel::workspace
