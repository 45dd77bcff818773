// An index built for another folder: the project was moved, renamed or
// copied, and every row is keyed by a path of the folder it came from.

#include <filesystem>
#include <string>
#include <string_view>

#include "index/file_kinds.h"
#include "index/files_meta.h"
#include "index/indexer.h"
#include "index/write_access.h"

namespace vostrel::index::indexer {

namespace fs = std::filesystem;

namespace {

// True when the row keyed `key` of the files_meta kind `kind` lies in that
// kind's folder under `root`.
bool keyed_under(std::string_view key, std::string_view kind, const fs::path& root) {
  for (const Kind* known : {&kTask, &kDoc, &kSprint, &kMilestone, &kEpic}) {
    if (known->name == kind) return key.starts_with(path_text(root / known->folder) + "/");
  }
  return false;
}

// Whether the index holds rows keyed under another folder than `root`. Every
// row of one index is keyed under one root, so the rows with the least and
// the greatest key stand for all of them (two look-ups in the key's index,
// not a scan); a row left over from an older root sorts to one end or the
// other. An index without rows names no file.
Result<bool> built_for_another_folder(const Indexer& indexer, const fs::path& root) {
  auto conn = indexer.lock();
  if (!conn) return fail(conn.error());
  for (std::string_view sql : {"SELECT path, kind FROM files_meta ORDER BY path LIMIT 1",
                               "SELECT path, kind FROM files_meta ORDER BY path DESC LIMIT 1"}) {
    auto end = conn->db().prepare(sql);
    if (!end) return fail(end.error());
    auto row = end->step();
    if (!row) return fail(row.error());
    if (!*row) return false;
    if (!keyed_under(end->column_text(0), end->column_text(1), root)) return true;
  }
  return false;
}

}  // namespace

Status Indexer::rebuild_if_built_elsewhere(const project::Project& project,
                                           const vostrel::fs::write_lock::Wait& wait) const {
  auto elsewhere = built_for_another_folder(*this, project.root);
  if (!elsewhere) return fail(elsewhere.error());
  if (!*elsewhere) return {};
  if (auto why = read_only_because(db_path_)) {
    return fail(unwritable_index(db_path_, *why, "index built for another folder could not be rebuilt"));
  }
  auto lock = vostrel::fs::write_lock::take(project.root, wait);
  if (!lock) return fail(lock.error());
  // Two commands opening the moved project at once rebuild it once.
  elsewhere = built_for_another_folder(*this, project.root);
  if (!elsewhere) return fail(elsewhere.error());
  if (!*elsewhere) return {};
  auto stats = full_reindex(project);
  if (!stats) return fail(stats.error());
  return {};
}

}  // namespace vostrel::index::indexer
