#include "index/index_files.h"

#include <sys/stat.h>

#include <string>

#include "fs/atomic.h"
#include "fs/env.h"
#include "fs/regular_file.h"

namespace vostrel::index {

Status check_own_files(const std::filesystem::path& db_path) {
  if (auto own = fs::regular_file_or_nothing(db_path); !own) return own;
  for (std::string_view suffix : kCompanionSuffixes) {
    if (auto own = fs::regular_file_or_nothing(db_path.native() + std::string(suffix)); !own) return own;
  }
  return {};
}

namespace {

bool shared(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink > 1;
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
  for (std::string_view suffix : kCompanionSuffixes) {
    if (auto own = fs::atomic::unshare(db_path.native() + std::string(suffix)); !own)
      return fail(own.error());
  }
  if (auto own = fs::atomic::unshare(db_path); !own) return fail(own.error());
  return {};
}

void remove_database(const std::filesystem::path& db_path) {
  fs::env::FileSystem& files = fs::env::current();
  (void)files.unlink(db_path);
  for (std::string_view suffix : kCompanionSuffixes)
    (void)files.unlink(db_path.native() + std::string(suffix));
}

}  // namespace vostrel::index
