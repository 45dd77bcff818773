// Creating and removing the folders that project files go into. Every
// change goes through fs::env::current().
#pragma once

#include <filesystem>
#include <string_view>

#include "error/error.h"

namespace vostrel::fs {

// Creates `folder` and its missing parents (0777 before the umask), one
// level at a time, outermost first; an existing folder is fine. Errors: FS
// naming `folder` with the operating-system error (ENOTDIR for a file in
// the way); the levels made before a failure stay.
Status create_folder(const std::filesystem::path& folder);

// Makes sure `folder` is a folder itself, never a link to one, for what must
// stay inside the project: looks at it without following a link and creates
// it (0777 before the umask) when nothing is there; its parent must exist.
// Errors: FS naming `folder`, kind not_a_directory, text "not a folder" (see
// not_a_folder) when anything else stands there, a link (dangling or not)
// included; FS naming `folder` with the operating-system error when it
// cannot be looked at or made.
Status require_real_folder(const std::filesystem::path& folder);

// Makes root/`kind`, one of the folders a project is laid out with
// ("tasks", "docs", "epics", ...), before something is written into it: a
// clone or a checkout may lack it, since git keeps no empty folder. Made as
// require_real_folder makes it: that one level, never through a link. Call
// it once the path guard of `kind` (paths::within_folder) let the path to
// write through, so that a link at root/`kind` keeps the guard's refusal.
// Errors: those of require_real_folder naming root/`kind` (a file or a link
// there: "not a folder").
Status make_kind_folder(const std::filesystem::path& root, std::string_view kind);

// Passes when nothing, or a folder itself (never a link to one), stands at
// `folder`, looked at without following a link. Errors: not_a_folder when
// anything else stands there, a link (dangling or not) included; FS naming
// `folder` with the operating-system error when it cannot be looked at.
Status real_folder_or_nothing(const std::filesystem::path& folder);

// The FS error refusing `path` because what stands there is not itself a
// folder: "not a folder", kind not_a_directory.
VostrelError not_a_folder(const std::filesystem::path& path);

// Removes `folder` and everything in it: files and links are unlinked (a
// link is never followed), folders removed once empty. Errors: FS naming
// the entry that could not be listed or removed; what was removed before a
// failure stays removed.
Status remove_tree(const std::filesystem::path& folder);

}  // namespace vostrel::fs
