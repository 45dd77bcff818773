// Whether this process may change the index, or only read it: the project
// may lie on read-only media, or belong to another account.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "error/error.h"

namespace vostrel::index {

// Why this process cannot write `path` (a folder: cannot create or remove
// files in it): std::errc::read_only_file_system when it lies on a file
// system mounted read-only, permission_denied (or operation_not_permitted)
// when its permissions do not let this process write it. Nothing when it
// can, and when it cannot be examined (missing, say): writing there then
// reports the real failure.
std::optional<std::errc> cannot_write(const std::filesystem::path& path);

// Why the index at `db_path` can only be read: cannot_write of its folder
// (SQLite creates its files beside the database), else of the database
// file (a missing one passes). Nothing when this process may change both.
std::optional<std::errc> read_only_because(const std::filesystem::path& db_path);

// The FS error naming `db_path` when the index cannot be written for `why`
// and `what` could therefore not be done: kind `why`, text "{what}: " and
// the operating-system text of `why` (e.g. "index could not be built:
// Permission denied (os error 13)").
VostrelError unwritable_index(const std::filesystem::path& db_path, std::errc why, std::string_view what);

}  // namespace vostrel::index
