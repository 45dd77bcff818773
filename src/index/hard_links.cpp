// An index that another folder shares through hard links (a copy made with
// `cp -al`, a snapshot): one file under two names, so that whatever one
// project writes to it, the other reads as its own.

#include "fs/folder.h"
#include "index/index_files.h"
#include "index/indexer.h"
#include "index/write_access.h"

namespace vostrel::index::indexer {

Status Indexer::own_shared_files(const project::Project& project, const vostrel::fs::write_lock::Wait& wait) {
  const std::filesystem::path db_path = path_of(project.root);
  // The write lock lies beside the index: neither may be reached through a link.
  if (auto own = vostrel::fs::real_folder_or_nothing(db_path.parent_path()); !own) return fail(own.error());
  if (!any_shared(db_path) || read_only_because(db_path)) return {};
  auto lock = vostrel::fs::write_lock::take(project.root, wait);
  if (!lock) return fail(lock.error());
  remove_left_over_temp_files(db_path);
  // A file another process made the project's own while this one waited
  // has one name now, and is left as it is.
  return unshare_files(db_path);
}

}  // namespace vostrel::index::indexer
