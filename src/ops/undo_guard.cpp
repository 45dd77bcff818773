/*
 * Maps each UndoFolder to its folder name and uses that name to confine undo-record paths and to
 * recreate kind folders. None maps to no name, and then both functions work against the project
 * root alone.
 */
#include "ops/undo_guard.h"

#include "fs/folder.h"
#include "fs/paths.h"

namespace vostrel::ops {

namespace {

const char* folder_name(UndoFolder folder) {
  switch (folder) {
    case UndoFolder::None:
      return nullptr;
    case UndoFolder::Tasks:
      return "tasks";
    case UndoFolder::Epics:
      return "epics";
    case UndoFolder::Sprints:
      return "sprints";
    case UndoFolder::Milestones:
      return "milestones";
    case UndoFolder::Docs:
      return "docs";
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer. It is then
  // treated like None: root-only confinement and no folder made.
  return nullptr;
}

}  // namespace

Result<std::filesystem::path> guard_undo_path(const std::filesystem::path& root, UndoFolder folder,
                                              std::string_view path) {
  const std::filesystem::path candidate{std::string(path)};
  const char* name = folder_name(folder);
  if (name == nullptr) return fs::paths::validate_within_root(root, candidate);
  return fs::paths::within_folder(root, name, candidate);
}

Status make_undo_folder(const std::filesystem::path& root, UndoFolder folder) {
  const char* name = folder_name(folder);
  if (name == nullptr) return {};
  return fs::make_kind_folder(root, name);
}

}  // namespace vostrel::ops
