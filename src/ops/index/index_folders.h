// The entity folders the index maintenance operations compare with the index:
// everything but epics, in the order they are walked.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "error/error.h"
#include "index/sqlite.h"

namespace vostrel::ops::index_ops {

enum class IndexedKind { Task, Doc, Sprint, Milestone };

struct IndexedFolder {
  const char* name;  // folder under the project root
  IndexedKind kind;
};

inline constexpr std::array<IndexedFolder, 4> kIndexedFolders = {{
    {"tasks", IndexedKind::Task},
    {"docs", IndexedKind::Doc},
    {"sprints", IndexedKind::Sprint},
    {"milestones", IndexedKind::Milestone},
}};

// The files_meta condition selecting the rows of those four kinds.
inline constexpr const char* kIndexedKindsCondition = "kind IN ('task','doc','sprint','milestone')";

// One files_meta row of the four kinds.
struct IndexedFile {
  std::string path;
  std::int64_t mtime_ns = 0;
};

// Every files_meta row of the four kinds, in the database's order. The caller
// holds the index mutex. INDEX error with SQLite's text.
Result<std::vector<IndexedFile>> indexed_files(index::sqlite::Database& db);

}  // namespace vostrel::ops::index_ops
