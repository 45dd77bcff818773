/*
 * Makes and removes project folders, with every change going through env::current() so tests can
 * fail it, while looks (stat, lstat) go straight to the system. create_folder follows links and
 * builds the missing levels. require_real_folder, make_kind_folder and real_folder_or_nothing each
 * judge one level without following a link. remove_tree empties and removes a tree using an
 * explicit stack instead of recursion.
 */
#include "fs/folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "fs/env.h"

namespace vostrel::fs {

namespace {

namespace stdfs = std::filesystem;

// stat follows links, so a link to a folder counts as a folder here.
bool is_folder(const stdfs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

Status create_folder(const stdfs::path& folder) {
  // The levels that are missing, innermost first.
  std::vector<stdfs::path> missing;
  stdfs::path at = folder;
  while (at.has_relative_path() && !at.has_filename()) at = at.parent_path();
  while (!at.empty()) {
    struct stat info {};
    // For example, with "p/x/y" where only "p" exists, y and then x are pushed, p ends the walk,
    // and x and then y are made below.
    if (::stat(at.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) return fail(VostrelError::fs_errno(folder, ENOTDIR));
      break;
    }
    if (errno != ENOENT) return fail(VostrelError::fs_errno(folder, errno));
    missing.push_back(at);
    // A root such as "/" is its own parent, so the walk stops here rather than loop forever; a
    // relative path ends instead when parent_path gives an empty path.
    if (!at.has_relative_path()) break;
    at = at.parent_path();
  }
  env::FileSystem& fs = env::current();
  for (auto level = missing.rbegin(); level != missing.rend(); ++level) {
    auto made = fs.make_folder(*level);
    // Another writer making the same folder meanwhile is fine.
    if (!made && !(made.error().os_error() == std::errc::file_exists && is_folder(*level))) {
      return fail(VostrelError::fs(folder, made.error().os_error()));
    }
  }
  return {};
}

Status require_real_folder(const stdfs::path& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) {
    if (errno != ENOENT) return fail(VostrelError::fs_errno(folder, errno));
    auto made = env::current().make_folder(folder);
    if (made) return {};
    // Made by another writer meanwhile: judged below like any folder found.
    if (made.error().os_error() != std::errc::file_exists) return made;
    if (::lstat(folder.c_str(), &info) != 0) return fail(VostrelError::fs_errno(folder, errno));
  }
  if (!S_ISDIR(info.st_mode)) return fail(not_a_folder(folder));
  return {};
}

Status make_kind_folder(const stdfs::path& root, std::string_view kind) {
  return require_real_folder(root / kind);
}

Status real_folder_or_nothing(const stdfs::path& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) {
    // Nothing there passes, unlike require_real_folder, which would create the folder.
    if (errno == ENOENT) return {};
    return fail(VostrelError::fs_errno(folder, errno));
  }
  if (!S_ISDIR(info.st_mode)) return fail(not_a_folder(folder));
  return {};
}

VostrelError not_a_folder(const stdfs::path& path) {
  return VostrelError::fs_custom(path, std::errc::not_a_directory, "not a folder");
}

Status remove_tree(const stdfs::path& folder) {
  env::FileSystem& fs = env::current();
  // The folders being emptied, outermost first, each with its listed
  // entries: kept here rather than on the call stack, so that no depth of
  // nesting can exhaust it.
  struct Level {
    stdfs::path folder;
    std::vector<stdfs::path> entries;
    std::size_t next = 0;
  };
  std::vector<Level> levels;
  const auto enter = [&](const stdfs::path& path) -> Status {
    std::error_code error;
    Level level{path, {}, 0};
    // Each folder is listed in full before anything in it is removed, so removals never disturb
    // the iteration.
    for (stdfs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
      level.entries.push_back(it->path());
    }
    if (error) return fail(VostrelError::fs(path, error));
    levels.push_back(std::move(level));
    return {};
  };
  if (auto entered = enter(folder); !entered) return entered;
  while (!levels.empty()) {
    Level& level = levels.back();
    // For example, with t holding file a and folder s with file f: a is unlinked, s is entered, f
    // is unlinked, s is removed and popped, and then t is removed.
    if (level.next == level.entries.size()) {
      if (auto removed = fs.remove_folder(level.folder); !removed) return removed;
      levels.pop_back();
      continue;
    }
    // The entry is copied, and `level` is not used after enter, because enter pushes onto
    // `levels`, which can move its elements and leave the reference dangling.
    const stdfs::path entry = level.entries[level.next++];
    std::error_code error;
    // symlink_status does not follow a link, so a link to a folder is unlinked, never entered.
    const auto status = stdfs::symlink_status(entry, error);
    if (error) return fail(VostrelError::fs(entry, error));
    auto removed = stdfs::is_directory(status) ? enter(entry) : fs.unlink(entry);
    if (!removed) return removed;
  }
  return {};
}

}  // namespace vostrel::fs
