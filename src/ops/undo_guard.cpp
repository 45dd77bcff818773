#include "ops/undo_guard.h"

#include "fs/paths.h"

namespace vostrel::ops {

namespace {

const char* folder_name(UndoFolder folder) {
  switch (folder) {
    case UndoFolder::None: return nullptr;
    case UndoFolder::Tasks: return "tasks";
    case UndoFolder::Epics: return "epics";
    case UndoFolder::Sprints: return "sprints";
    case UndoFolder::Milestones: return "milestones";
    case UndoFolder::Docs: return "docs";
  }
  return nullptr;
}

}  // namespace

Result<std::filesystem::path> guard_undo_path(const std::filesystem::path& root,
                                              UndoFolder folder, std::string_view path) {
  const std::filesystem::path candidate{std::string(path)};
  auto inside_root = fs::paths::validate_within_root(root, candidate);
  if (!inside_root) return inside_root;
  const char* name = folder_name(folder);
  if (name == nullptr) return inside_root;
  // An absolute candidate is checked as passed, so a refusal names what the
  // record held; a relative one is relative to the root, not the folder.
  auto inside_folder = fs::paths::validate_within_root(
      root / name, candidate.is_absolute() ? candidate : *inside_root);
  if (!inside_folder) return inside_folder;
  return inside_root;
}

}  // namespace vostrel::ops
