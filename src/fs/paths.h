// Where each kind of entity file lives inside a project, and the guard that
// keeps a path built from caller input inside its base folder.
#pragma once

#include <filesystem>

#include "error/error.h"
#include "parser/id.h"

namespace vostrel::fs::paths {

// root/"tasks"/"{id}.md". Path arithmetic only: no file-system access and no
// guard; the identifier's rules keep the result a direct child of the folder.
std::filesystem::path task_path(const std::filesystem::path& root, const parser::id::EntityId& id);
// root/"epics"/"{id}.md", as task_path.
std::filesystem::path epic_path(const std::filesystem::path& root, const parser::id::EntityId& id);
// root/"sprints"/"{id}.md", as task_path.
std::filesystem::path sprint_path(const std::filesystem::path& root,
                                  const parser::id::EntityId& id);
// root/"milestones"/"{id}.md", as task_path.
std::filesystem::path milestone_path(const std::filesystem::path& root,
                                     const parser::id::EntityId& id);

// The guarded path of a document: root/"docs" joined with `rel` (an absolute
// `rel` replaces the folder and must then lie inside it), passed through
// validate_within_root with root/"docs" as base. The empty `rel` gives the
// documents folder itself. The documents folder must exist.
Result<std::filesystem::path> doc_path(const std::filesystem::path& root,
                                       const std::filesystem::path& rel);

// Refuses a `candidate` that leaves `base`; returns the path callers must use
// from then on. `candidate` (joined to the canonical base when relative) is
// normalised lexically ("." dropped, ".." removes the previous name) and must
// lie inside the canonical base component by component; then the longest
// prefix of it that exists, made canonical, must lie inside too, so a
// symbolic link cannot lead out. Returns the lexically normalised path.
// Errors: the base cannot be made canonical: FS naming `base` with the
// operating-system error; outside: FS naming `candidate` as passed, kind
// std::errc::invalid_argument, text "path escapes project root"; a prefix
// that exists but cannot be resolved (a link to something missing, a link
// loop, no search permission): FS naming that prefix with the
// operating-system error.
Result<std::filesystem::path> validate_within_root(const std::filesystem::path& base,
                                                   const std::filesystem::path& candidate);

}  // namespace vostrel::fs::paths
