/*
 * Checks the index database and each file named by kCompanionSuffixes, tells whether any has a
 * second hard link, unshares them, and sweeps temporary files left beside them. Every file is
 * looked at through lstat or symlink_status, so links are not followed. shared,
 * without_companion_suffix and left_over_name are private helpers for any_shared and the sweep.
 */
#include "index/index_files.h"

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <system_error>

#include "fs/atomic.h"
#include "fs/env.h"
#include "fs/regular_file.h"

namespace vostrel::index {

Status check_own_files(const std::filesystem::path& db_path) {
  // The database is checked first, then the companions in array order; the first refusal is
  // returned as it is.
  if (auto own = fs::regular_file_or_nothing(db_path); !own) return own;
  for (std::string_view suffix : kCompanionSuffixes) {
    if (auto own = fs::regular_file_or_nothing(db_path.native() + std::string(suffix)); !own) return own;
  }
  return {};
}

namespace {

bool shared(const std::filesystem::path& path) {
  struct stat info {};
  // A failed lstat counts as not shared. A link count above 1 means another name points at the
  // same regular file.
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink > 1;
}

// `name` without a companion's suffix at its end, as far as it has one.
std::string_view without_companion_suffix(std::string_view name) {
  for (std::string_view suffix : kCompanionSuffixes) {
    // Only the first matching suffix in array order is stripped: "index.db-wal" becomes
    // "index.db".
    if (name.ends_with(suffix)) return name.substr(0, name.size() - suffix.size());
  }
  return name;
}

// True when `name` is a temporary name that stands for the database named
// `db_name` or one of its companions, or a companion of such a name.
bool left_over_name(std::string_view name, std::string_view db_name) {
  // Two shapes qualify: the name is itself a temporary name, or it becomes one once a trailing
  // companion suffix is stripped.
  if (!fs::atomic::is_temp_name(name)) name = without_companion_suffix(name);
  if (!fs::atomic::is_temp_name(name)) return false;
  // Cut at the last temp mark. The text before it names what the temporary file stands for, which
  // may itself be a companion such as "index.db-journal", hence the second strip.
  const std::string_view stands_for = name.substr(0, name.rfind(fs::atomic::kTempMark));
  return without_companion_suffix(stands_for) == db_name;
}

}  // namespace

bool any_shared(const std::filesystem::path& db_path) {
  if (shared(db_path)) return true;
  for (std::string_view suffix : kCompanionSuffixes) {
    if (shared(db_path.native() + std::string(suffix))) return true;
  }
  return false;
}

Status unshare_files(const std::filesystem::path& db_path) {
  // Companions go first and the database last; the first failure stops the rest.
  for (std::string_view suffix : kCompanionSuffixes) {
    if (auto own = fs::atomic::unshare(db_path.native() + std::string(suffix)); !own)
      return fail(own.error());
  }
  if (auto own = fs::atomic::unshare(db_path); !own) return fail(own.error());
  return {};
}

void remove_left_over_temp_files(const std::filesystem::path& db_path) {
  const std::string db_name = db_path.filename().native();
  fs::env::FileSystem& files = fs::env::current();
  std::error_code error;
  // An error opening or advancing the listing ends the sweep quietly, keeping what was removed so
  // far.
  for (std::filesystem::directory_iterator it(db_path.parent_path(), error), end; !error && it != end;
       it.increment(error)) {
    std::error_code unseen;
    // An entry whose status cannot be read is not regular, so it is left alone.
    if (left_over_name(it->path().filename().native(), db_name) &&
        it->symlink_status(unseen).type() == std::filesystem::file_type::regular) {
      (void)files.unlink(it->path());
    }
  }
}

void remove_database(const std::filesystem::path& db_path) {
  fs::env::FileSystem& files = fs::env::current();
  (void)files.unlink(db_path);
  for (std::string_view suffix : kCompanionSuffixes)
    (void)files.unlink(db_path.native() + std::string(suffix));
}

}  // namespace vostrel::index
