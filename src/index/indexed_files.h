// The files the index is checked against: the Markdown files of every entity
// folder but epics. The health figures, the reconcile and the rebuild's
// preview compare these folders on disk with the rows the index keeps for
// them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "error/error.h"
#include "index/indexer.h"
#include "index/sqlite.h"

namespace vostrel::index::indexed_files {

struct Folder {
  const char* name;  // folder under the project root
  indexer::FileKind kind;
};

// The folders, in the order they are walked.
inline constexpr std::array<Folder, 4> kFolders = {{
    {"tasks", indexer::FileKind::Task},
    {"docs", indexer::FileKind::Doc},
    {"sprints", indexer::FileKind::Sprint},
    {"milestones", indexer::FileKind::Milestone},
}};

// The files_meta condition selecting the rows of those folders' kinds.
inline constexpr const char* kKindsCondition = "kind IN ('task','doc','sprint','milestone')";

// One files_meta row of those kinds.
struct Row {
  std::string path;
  std::int64_t mtime_ns = 0;
};

// Every files_meta row of those kinds, in the database's order. The caller
// holds the index mutex. INDEX error with SQLite's text.
Result<std::vector<Row>> list(sqlite::Database& db);

}  // namespace vostrel::index::indexed_files
