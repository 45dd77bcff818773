/*
 * Builds the paths of task attachments under root/attachments/{task}, stores each file as
 * "{id}__{name}", and checks names before they become part of a path. A name goes through
 * sanitize_filename and the joined path through the paths guard before any folder is made or any
 * byte is written. store_attachment_bytes chains attachment_path, create_folder and the atomic
 * write in that order. Reading goes by a relative path through the same guard.
 */
#include "fs/attachments.h"

#include <system_error>

#include <fmt/format.h>

#include "fs/atomic.h"
#include "fs/folder.h"
#include "fs/paths.h"
#include "fs/read.h"
#include "unicode/unicode.h"

namespace vostrel::fs::attachments {

namespace {

namespace stdfs = std::filesystem;

// The id prefix lets two attachments of one task share a name without one file replacing the
// other.
std::string stored_name(const uuid::Uuid& id, std::string_view filename) {
  return fmt::format("{}__{}", uuid::to_string(id), filename);
}

// This path is unchecked; each public caller here passes it through validate_within_root or
// place_within_root before using it.
stdfs::path unguarded_task_folder(const stdfs::path& root, const parser::id::EntityId& task) {
  return root / "attachments" / task.str();
}

}  // namespace

Result<std::string> sanitize_filename(std::string_view name) {
  const std::string_view trimmed = unicode::trim(name);
  auto refuse = [](const char* message) { return fail(VostrelError::internal(message)); };
  if (trimmed.empty()) return refuse("attachment filename empty");
  if (trimmed.front() == '.') return refuse("attachment filename cannot start with '.'");
  if (trimmed.find_first_of("/\\") != std::string_view::npos) {
    return refuse("attachment filename must not contain path separators");
  }
  // This is checked even though separators are already refused, so a bare name such as "a..b" is
  // refused too.
  if (trimmed.find("..") != std::string_view::npos) {
    return refuse("attachment filename must not contain '..'");
  }
  for (char c : trimmed) {
    // The cast matters where char is signed: bytes of multi-byte UTF-8 sequences would then be
    // negative and count as control characters; with it, only 0x00 to 0x1F are refused, tab and
    // newline included.
    if (static_cast<unsigned char>(c) < 0x20) {
      return refuse("attachment filename contains control characters");
    }
  }
  return std::string(trimmed);
}

Result<std::string> sanitize_new_filename(std::string_view name) {
  auto sanitized = sanitize_filename(name);
  // The failed result is returned as is, so the caller sees sanitize_filename's own error.
  if (!sanitized) return sanitized;
  if (sanitized->find(atomic::kTempMark) != std::string::npos) {
    return fail(VostrelError::internal("attachment filename must not contain '.vostrel-tmp-'"));
  }
  return sanitized;
}

Result<stdfs::path> task_folder(const stdfs::path& root, const parser::id::EntityId& task) {
  return paths::validate_within_root(root, unguarded_task_folder(root, task));
}

Result<stdfs::path> task_folder_place(const stdfs::path& root, const parser::id::EntityId& task) {
  return paths::place_within_root(root, unguarded_task_folder(root, task));
}

Result<stdfs::path> attachment_path(const stdfs::path& root, const parser::id::EntityId& task,
                                    const uuid::Uuid& id, std::string_view filename) {
  auto name = sanitize_filename(filename);
  if (!name) return fail(name.error());
  // The name is sanitised before it is joined, so the guard only ever judges a single-level name
  // under the task folder.
  return paths::validate_within_root(root, unguarded_task_folder(root, task) / stored_name(id, *name));
}

std::string attachment_rel_path(const parser::id::EntityId& task, const uuid::Uuid& id,
                                std::string_view filename) {
  return fmt::format("attachments/{}/{}", task.str(), stored_name(id, filename));
}

Result<stdfs::path> store_attachment_bytes(const stdfs::path& root, const parser::id::EntityId& task,
                                           const uuid::Uuid& id, std::string_view filename,
                                           std::string_view bytes) {
  auto path = attachment_path(root, task, id, filename);
  if (!path) return fail(path.error());
  const stdfs::path folder = path->parent_path();
  // A first attachment finds no task folder yet; create_folder makes it and any missing parent,
  // and only after the path has passed the guard.
  if (auto made = create_folder(folder); !made) return fail(made.error());
  if (auto written = atomic::atomic_write(*path, bytes); !written) return fail(written.error());
  return *path;
}

Result<std::string> read_attachment_by_rel(const stdfs::path& root, const stdfs::path& rel) {
  // Joining with an absolute rel yields rel alone, so it is the guard, not the join, that keeps
  // the read inside root.
  auto path = paths::validate_within_root(root, root / rel);
  if (!path) return fail(path.error());
  return read::read_file(*path, read::kMarkdownLimit);
}

}  // namespace vostrel::fs::attachments
