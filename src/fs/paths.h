// Where each kind of entity file lives inside a project, and the guards that
// keep a path inside the project. Every path built from caller input (an
// entity id, a relative path, a path read from an undo record or the index)
// comes from one of these functions before anything reads, previews, writes
// or deletes through it; folder walks start from project_folder. A caller's
// path holding a NUL, which the operating system would read only up to the
// NUL, is refused by every guard ("path escapes project root") before
// anything is looked at.
#pragma once

#include <filesystem>
#include <string_view>

#include "error/error.h"
#include "parser/id.h"

namespace vostrel::fs::paths {

// root/"tasks"/"{id}.md" through within_folder with "tasks". The
// identifier's rules keep the name a direct child of the folder; the guard
// refuses a folder or a file that is a link leading out of the project.
Result<std::filesystem::path> task_path(const std::filesystem::path& root, const parser::id::EntityId& id);
// root/"epics"/"{id}.md", as task_path.
Result<std::filesystem::path> epic_path(const std::filesystem::path& root, const parser::id::EntityId& id);
// root/"sprints"/"{id}.md", as task_path.
Result<std::filesystem::path> sprint_path(const std::filesystem::path& root, const parser::id::EntityId& id);
// root/"milestones"/"{id}.md", as task_path.
Result<std::filesystem::path> milestone_path(const std::filesystem::path& root,
                                             const parser::id::EntityId& id);

// The guarded path of a document: root/"docs" joined with `rel` (an absolute
// `rel` replaces the folder and must then lie inside it), passed through
// within_folder with "docs". The empty `rel` gives the documents folder
// itself. A missing documents folder is no obstacle, as for the entity
// paths: writers make it (fs::make_kind_folder), readers find nothing.
Result<std::filesystem::path> doc_path(const std::filesystem::path& root, const std::filesystem::path& rel);

// doc_path for a text that names one document: a text ending in a
// separator, or in "/.", names a folder and is refused, where doc_path would
// read it as the name before. Errors: those of doc_path, then INTERNAL
// "path has no file name: {}" with root/"docs" joined with `rel`.
Result<std::filesystem::path> doc_file_path(const std::filesystem::path& root, std::string_view rel);

// The guard for a path inside one of the project's folders (`folder`
// relative to the root, e.g. "tasks" or "docs"): `candidate` (relative to
// the root when relative) must pass validate_within_root with the root as
// base and then, when root/`folder` exists, with root/`folder` as base, or
// else lie lexically inside it, so neither a link on the way nor the folder
// itself, when it is a link, can lead out of the project or into another
// folder, whether or not the folder is there yet. No name between the
// folder and the last name may be a link either, even one that stays inside:
// walks of the folder follow none, so the path would be a second name for a
// file they list under another. Returns the lexically normalised path.
// Errors: those of validate_within_root; a link below the folder: FS naming
// `candidate`, kind std::errc::invalid_argument, text "path goes through a
// symbolic link"; a refusal names `candidate` as passed when absolute.
Result<std::filesystem::path> within_folder(const std::filesystem::path& root, std::string_view folder,
                                            const std::filesystem::path& candidate);

// root/`folder` when a walk may list it: it must pass validate_within_root
// with the root as base, so a kind folder that is itself a link leading out
// of the project is refused ("path escapes project root"). A missing folder
// passes (walking it finds nothing).
Result<std::filesystem::path> project_folder(const std::filesystem::path& root, std::string_view folder);

// realpath(3): `path` with every link, "." and ".." resolved. Errors: FS
// naming `path` with the operating-system error.
Result<std::filesystem::path> real_path(const std::filesystem::path& path);

// True when every name of `base` equals the name of `path` at the same place,
// so "root" does not hold "rootx"; `base` itself lies within. Compares the
// texts only: resolve or normalise both first.
bool is_within(const std::filesystem::path& path, const std::filesystem::path& base);

// True when `path` exists and its real path lies within `canonical_base`. A
// link found in a walk is followed only when it passes here. Never fails: a
// path that cannot be resolved is not within.
bool resolves_within(const std::filesystem::path& path, const std::filesystem::path& canonical_base);

// True when `name` (an id that names a file) can only name an entry directly
// inside a folder: no separator ("/" or "\\"), no "..", and no leading ".".
// Looks at the text only.
bool is_plain_name(std::string_view name);

// Refuses a `candidate` that leaves `base`; returns the path callers must use
// from then on. `candidate` (joined to the canonical base when relative) is
// normalised lexically ("." dropped, ".." removes the previous name) and must
// lie inside the canonical base component by component; then the longest
// prefix of it that exists, made canonical, must lie inside too, so a
// symbolic link cannot lead out. Returns the lexically normalised path.
// Errors: the base cannot be made canonical: FS naming `base` with the
// operating-system error; outside, or holding a NUL: FS naming `candidate`
// as passed, kind std::errc::invalid_argument, text "path escapes project
// root"; a prefix that exists but cannot be resolved (a link to something
// missing, a link loop, no search permission): FS naming that prefix with
// the operating-system error.
Result<std::filesystem::path> validate_within_root(const std::filesystem::path& base,
                                                   const std::filesystem::path& candidate);

// validate_within_root's path for asking whether anything stands at
// `candidate` (fs::something_at, which follows no link), and for nothing
// else: when the guard refuses `candidate` only for what its last name is (a
// link there leading out of the project, or to nothing), the guarded parent
// joined with that name is returned all the same. Errors: those of
// validate_within_root for `candidate`, when its parent is refused too.
Result<std::filesystem::path> place_within_root(const std::filesystem::path& base,
                                                const std::filesystem::path& candidate);

}  // namespace vostrel::fs::paths
