#include "index/index_files.h"

#include <string>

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

void remove_database(const std::filesystem::path& db_path) {
  fs::env::FileSystem& files = fs::env::current();
  (void)files.unlink(db_path);
  for (std::string_view suffix : kCompanionSuffixes)
    (void)files.unlink(db_path.native() + std::string(suffix));
}

}  // namespace vostrel::index
