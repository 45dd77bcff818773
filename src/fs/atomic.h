// The one way the library replaces a project file: a temporary file beside
// the target, synced, then renamed over it, so readers see the old or the new
// contents and never a partial file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "error/error.h"

namespace vostrel::fs::atomic {

// What joins the target's name to the process id in a temporary name; no
// other file the project keeps may carry it, or the sweep of files that
// killed writes left would take it.
inline constexpr std::string_view kTempMark = ".vostrel-tmp-";

// Creates or replaces the file at `path` so that it holds exactly `bytes`,
// with permission bits 0666 less the umask. The temporary file is
// "{name}.vostrel-tmp-{pid}-{16 hex digits}" in the target's folder, created
// exclusively without following links (a fresh name on a collision), synced,
// renamed over the target (a link at the target is replaced, not followed),
// and the folder is synced after the rename. Creates no folders. Bytes over
// the read bound of Markdown files (fs::read::kMarkdownLimit) are refused
// before anything is created, so nothing written is a file the project
// could not read back.
// Errors: more bytes than that bound: FS naming `path`, kind
// file_too_large, text "file too large";
// INTERNAL "path has no parent: {}" / "path has no file name: {}";
// creating, writing or syncing the temporary file: FS naming the temporary
// path (the temporary file is removed, the target untouched); the rename: FS
// naming `path` (the temporary file is removed); syncing the folder after
// the rename: FS naming the folder (the target already holds `bytes`).
// Every call goes through fs::env::current().
Status atomic_write(const std::filesystem::path& path, std::string_view bytes);

// The error of bytes over that bound meant for `path`: FS naming `path`,
// kind file_too_large, text "file too large". A writer that stops before it
// has built all the bytes (a template render) refuses with it too.
VostrelError file_too_large(const std::filesystem::path& path);

// As atomic_write, but never replaces: the temporary file is renamed to
// `path` only when nothing is there (renameat2 with RENAME_NOREPLACE, or a
// hard link where the file system lacks it), so of several processes
// creating one file exactly one succeeds, and readers never see it partly
// written. Errors: those of atomic_write; something already at `path`: FS
// naming `path` with the operating-system error EEXIST (the temporary file
// is removed, what is there untouched); after a hard link, the temporary
// name that cannot be removed: FS naming `path` (the file is in place).
Status atomic_create(const std::filesystem::path& path, std::string_view bytes);

// As atomic_write, without the size bound: only for a file that no part
// of the project ever reads back (an export the user asked for).
Status atomic_write_unbounded(const std::filesystem::path& path, std::string_view bytes);

// Creates an empty file under a fresh temporary name beside `target` (named
// and created as atomic_write names and creates its temporary file) for the
// caller to fill by other means and then hand to sync_then_install_new.
// Errors: INTERNAL as atomic_write for a path without parent or file name;
// FS naming the temporary path when it cannot be created or closed (nothing
// is left there then).
Result<std::filesystem::path> create_temp_beside(const std::filesystem::path& target);

// Syncs the finished file `temp` and gives it the name `target` only when
// nothing is there, as atomic_create does, then syncs the folder. Errors:
// INTERNAL as atomic_write; syncing `temp`: FS naming it; something already
// at `target`: FS naming `target` with EEXIST, what is there untouched; the
// move otherwise: FS naming `target`. In each of these `temp` is removed.
// Syncing the folder after the move: FS naming the folder (the file is in
// place).
Status sync_then_install_new(const std::filesystem::path& temp, const std::filesystem::path& target);

// Makes `path` the one name of its file. When the regular file at `path`
// has other names too (hard links: a copy made with `cp -al`, a snapshot),
// its bytes are copied into a temporary file beside it (named and created as
// atomic_write's, with the original's permission bits), synced, and renamed
// over `path`, then the folder is synced: `path` then names a file of its
// own, and the other names keep the original, which nothing here writes.
// Readers of `path` see the original or the whole copy. True when it copied;
// false, doing nothing, when nothing or anything but a regular file is at
// `path` (looked at without following a link), or its file has one name.
// Errors: `path` that cannot be looked at, opened or read: FS naming it;
// creating, writing or syncing the temporary file: FS naming the temporary
// path (it is removed, `path` untouched); the rename: FS naming `path` (the
// temporary file is removed); syncing the folder after the rename: FS
// naming the folder (the copy is in place). Every call that creates,
// writes, renames or removes goes through fs::env::current().
Result<bool> unshare(const std::filesystem::path& path);

// True when `name` is the name of a temporary file of atomic_write or
// atomic_create: a non-empty name, ".vostrel-tmp-", a decimal number, "-",
// and exactly 16 lower-case hexadecimal digits.
bool is_temp_name(std::string_view name);

// True when `name` is a temporary name that atomic_write or atomic_create
// gives the file it writes to stand at the name `target` (one name, no
// folder): `target` itself followed by what is_temp_name asks after it.
bool is_temp_name_of(std::string_view name, std::string_view target);

// Replaces the random part of temporary names while alive (tests only), so
// a test can plant something at the name a write will try first.
class ScopedTempNameSource {
 public:
  explicit ScopedTempNameSource(std::function<std::uint64_t()> next);
  ~ScopedTempNameSource();
  ScopedTempNameSource(const ScopedTempNameSource&) = delete;
  ScopedTempNameSource& operator=(const ScopedTempNameSource&) = delete;

 private:
  std::function<std::uint64_t()> previous_;
};

}  // namespace vostrel::fs::atomic
