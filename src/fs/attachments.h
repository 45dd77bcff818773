// Where a task's attached files are stored, the rules for their names, and
// storing and reading their bytes. The attachment records themselves travel
// in the task's front matter.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "error/error.h"
#include "parser/id.h"
#include "uuid/uuid.h"

namespace vostrel::fs::attachments {

// The name trimmed of Unicode white space at both ends, checked in this
// order, each an INTERNAL error: "attachment filename empty",
// "attachment filename cannot start with '.'",
// "attachment filename must not contain path separators" ('/' or '\'),
// "attachment filename must not contain '..'",
// "attachment filename contains control characters" (below U+0020).
Result<std::string> sanitize_filename(std::string_view name);

// The name of a file being attached now: sanitize_filename's, and then the
// INTERNAL error "attachment filename must not contain '.vostrel-tmp-'"
// (fs::atomic::kTempMark, which marks the files the sweep of killed writes
// removes). Names stored before this rule still pass sanitize_filename, so
// they can be found and removed.
Result<std::string> sanitize_new_filename(std::string_view name);

// root/"attachments"/{task}, the folder of the task's stored files, passed
// through the path guard with `root` as base. Errors: those of
// paths::validate_within_root.
Result<std::filesystem::path> task_folder(const std::filesystem::path& root,
                                          const parser::id::EntityId& task);

// task_folder's path (fs::paths::place_within_root) for asking whether
// anything stands there (fs::something_at, which follows no link), and for
// nothing else: a link at the task folder's own name that the guard refuses
// (leading out of the project, or to nothing) is returned all the same, once
// the attachments folder passes the guard. Errors: those of task_folder, when
// the attachments folder is refused too (a link leading out of the project).
Result<std::filesystem::path> task_folder_place(const std::filesystem::path& root,
                                                const parser::id::EntityId& task);

// root/"attachments"/{task}/"{id}__{name}" with the sanitised name, passed
// through the path guard with `root` as base. Errors: those of
// sanitize_filename and of paths::validate_within_root.
Result<std::filesystem::path> attachment_path(const std::filesystem::path& root,
                                              const parser::id::EntityId& task, const uuid::Uuid& id,
                                              std::string_view filename);

// "attachments/{task}/{id}__{filename}" with '/' separators. Checks nothing:
// pass the name sanitize_filename returned.
std::string attachment_rel_path(const parser::id::EntityId& task, const uuid::Uuid& id,
                                std::string_view filename);

// Writes `bytes` to attachment_path (creating the task's folder, 0777 less
// the umask, when missing) through the atomic write, replacing a file of the
// same name; returns the path written. Errors: those of attachment_path; FS
// naming the folder when it cannot be created; those of the atomic write.
Result<std::filesystem::path> store_attachment_bytes(const std::filesystem::path& root,
                                                     const parser::id::EntityId& task, const uuid::Uuid& id,
                                                     std::string_view filename, std::string_view bytes);

// The bytes of root joined with `rel`, which must stay inside the project
// (not necessarily under "attachments"), read through fs::read with the
// Markdown bound. Errors: those of the guard; FS naming the guarded path
// when the file cannot be read (not a regular file, too large included).
Result<std::string> read_attachment_by_rel(const std::filesystem::path& root,
                                           const std::filesystem::path& rel);

}  // namespace vostrel::fs::attachments
