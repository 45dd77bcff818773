// Undo records are input like any other: a record read back from the audit
// log may have been edited in the database, so every path it names is
// confined before an undo writes, renames or deletes anything.
#pragma once

#include <filesystem>
#include <string_view>

#include "error/error.h"

namespace vostrel::ops {

// The folder an entity kind's files live in, when it has one.
enum class UndoFolder { None, Tasks, Epics, Sprints, Milestones, Docs };

// Checks `path` (a path text from an undo record) against the project `root`
// and, unless `folder` is None, against root/<folder> as well ("tasks",
// "epics", "sprints", "milestones" or "docs"; fs::paths::within_folder).
// Returns the normalised path to
// act on; the FS error "path escapes project root" (or the guard's other FS
// errors) when it lies outside. A relative path is taken relative to the root.
Result<std::filesystem::path> guard_undo_path(const std::filesystem::path& root, UndoFolder folder,
                                              std::string_view path);

// Makes root/<folder> when missing (fs::make_kind_folder), before an undo
// writes a file back into it: the folder may have gone with its last file
// (a checkout, a clone). Nothing for None. Errors: those of
// fs::make_kind_folder.
Status make_undo_folder(const std::filesystem::path& root, UndoFolder folder);

}  // namespace vostrel::ops
