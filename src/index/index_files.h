// The files an index is made of: its database and the files SQLite keeps
// beside it, which must all be the project's own regular files.
#pragma once

#include <array>
#include <filesystem>
#include <string_view>

#include "error/error.h"

namespace vostrel::index {

// The suffixes of the files SQLite may keep beside a database, each named
// as the database followed by the suffix.
inline constexpr std::array<std::string_view, 3> kCompanionSuffixes{"-journal", "-wal", "-shm"};

// Refuses the database at `db_path` unless it and each of its companions is
// a regular file or nothing, each looked at without following a link (see
// fs::regular_file_or_nothing), so SQLite never reads or creates a file
// that a link leads to. Errors: those of fs::regular_file_or_nothing for the
// first that fails, the database first.
Status check_own_files(const std::filesystem::path& db_path);

// True when the database at `db_path` or one of its companions is a
// regular file with more than one name: a hard link to it stands elsewhere
// (another folder's index, after `cp -al` or in a snapshot), so a write to
// it would change that index too. Looked at without following links; a
// file that cannot be looked at counts as not shared.
bool any_shared(const std::filesystem::path& db_path);

// Gives the database at `db_path` and each of its companions that has
// other names a file of its own (fs::atomic::unshare: a private copy,
// renamed over it), the companions first, so that nothing written to the
// index reaches a file another name shares. The caller holds the project's
// write lock. Errors: those of fs::atomic::unshare, for the first file that
// fails (the ones before it are already the index's own).
Status unshare_files(const std::filesystem::path& db_path);

// Removes what a copy or build of the database at `db_path` that was killed
// halfway left in its folder, whatever its age: each regular file (a link
// is neither followed nor removed) named as the database or one of its
// companions followed by the suffix of a temporary name (a private copy
// that was never renamed into place, see fs::atomic::is_temp_name), or as
// such a temporary database followed by a companion suffix (what SQLite
// kept beside a build). Nothing else in the folder is touched. The caller
// holds the project's write lock, so no copy or build is under way. Best
// effort: what cannot be listed or removed stays; removals go through
// fs::env::current().
void remove_left_over_temp_files(const std::filesystem::path& db_path);

// Removes the database at `db_path` and its companions, as far as they can
// be removed (through fs::env::current()).
void remove_database(const std::filesystem::path& db_path);

}  // namespace vostrel::index
