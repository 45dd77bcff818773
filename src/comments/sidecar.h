// The comment sidecar of a task: "<root>/.vostrel/comments/{id}.jsonl", one
// compact JSON object per comment and line, in the order written. Comment
// operations read the whole list, change it in memory and write it back whole.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "comments/comment.h"
#include "error/error.h"
#include "parser/id.h"

namespace vostrel::comments {

// root/".vostrel"/"comments"/"{task}.jsonl" through the path guard with the
// root as base (fs::paths::validate_within_root): the identifier's rules
// keep the name inside that folder, the guard refuses a folder or file that
// is a link leading out of the project ("path escapes project root").
Result<std::filesystem::path> sidecar_path(const std::filesystem::path& root,
                                           const parser::id::EntityId& task);

// sidecar_path's path (fs::paths::place_within_root) for asking whether
// anything stands there (fs::something_at, which follows no link), and for
// nothing else: a link at the sidecar's own name that the guard refuses
// (leading out of the project, or to nothing) is returned all the same, once
// the comments folder passes the guard. Errors: those of sidecar_path, when
// the folder is refused too (a comments folder that is a link leading out of
// the project).
Result<std::filesystem::path> sidecar_place(const std::filesystem::path& root,
                                            const parser::id::EntityId& task);

// The comments in file order; none when the sidecar's metadata cannot be
// read (no sidecar yet). A leading UTF-8 byte-order mark is skipped (the
// first line's columns count from after it). Lines are cut at LF (a CR
// before it is dropped), numbered from 1 counting blank ones, and skipped
// when blank after trimming.
// Errors: those of sidecar_path; FS naming the sidecar when it cannot be
// read (fs::read, kMarkdownLimit: not a regular file, too large) or is not
// UTF-8;
// PARSE naming the sidecar with "line {n}: {reader message}" for the first
// line that is not one comment.
Result<std::vector<Comment>> read_all(const std::filesystem::path& root, const parser::id::EntityId& task);

// The sidecar's bytes unchanged (for undo data); nothing when its metadata
// cannot be read. Errors: those of sidecar_path; FS naming the sidecar when
// it cannot be read.
Result<std::optional<std::string>> read_raw(const std::filesystem::path& root,
                                            const parser::id::EntityId& task);

// Replaces the sidecar with one line per comment (each ending in LF; an empty
// list gives an empty file), creating ".vostrel/comments" (0777 less the
// umask) when missing. Returns the sidecar path. Errors: those of
// sidecar_path; FS naming the folder that cannot be created; those of the
// atomic write (the previous sidecar then stays as it was).
Result<std::filesystem::path> write_all(const std::filesystem::path& root, const parser::id::EntityId& task,
                                        const std::vector<Comment>& comments);

}  // namespace vostrel::comments
