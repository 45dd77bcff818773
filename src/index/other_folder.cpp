// An index built for another folder: the project was moved, renamed or
// copied, and every row is keyed by a path of the folder it came from.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index/audit_log.h"
#include "index/built_for.h"
#include "index/file_kinds.h"
#include "index/files_meta.h"
#include "index/idempotency.h"
#include "index/index_files.h"
#include "index/indexer.h"
#include "index/write_access.h"

namespace vostrel::index::indexer {

namespace fs = std::filesystem;

namespace {

// A row of files_meta: its key and its kind.
struct KeyedRow {
  std::string key;
  std::string kind;
};

// The folder that files of the files_meta kind `kind` lie in, nothing for
// a kind the rebuild does not list.
std::optional<std::string_view> folder_of(std::string_view kind) {
  for (const Kind* known : {&kTask, &kDoc, &kSprint, &kMilestone, &kEpic}) {
    if (known->name == kind) return known->folder;
  }
  return std::nullopt;
}

// True when `row` lies in its kind's folder under the folder keyed `root`.
bool keyed_under(const KeyedRow& row, std::string_view root) {
  auto folder = folder_of(row.kind);
  if (!folder) return false;
  return row.key.starts_with(std::string(root) + "/" + std::string(*folder) + "/");
}

// The folder (its key) that every one of `rows` was indexed under: a
// leading part of the first key followed by its kind's folder, under which
// every row lies in its own kind's folder. Of several such parts the
// longest: files lie in their kind's folder itself far more often than in
// a sub-folder named like a kind's folder. Nothing when no part fits.
std::optional<std::string> indexed_under(const std::vector<KeyedRow>& rows) {
  auto folder = folder_of(rows.front().kind);
  if (!folder) return std::nullopt;
  const std::string mark = "/" + std::string(*folder) + "/";
  const std::string& key = rows.front().key;
  for (auto at = key.rfind(mark); at != std::string::npos && at > 0; at = key.rfind(mark, at - 1)) {
    const std::string root = key.substr(0, at);
    bool all = true;
    for (const auto& row : rows) all = all && keyed_under(row, root);
    if (all) return root;
  }
  return std::nullopt;
}

// What an index tells of the folder it was built for, against the
// project's root.
enum class Built {
  Here,            // its record names the root
  HereUnrecorded,  // no record (an older index), and its rows lie under the root
  Elsewhere,       // its record, or else its rows, name another folder
  Unknown,         // no record and no file row: nothing tells
};

struct Standing {
  Built built = Built::Here;
  std::optional<std::string> from;  // the other folder, when the index tells it
};

// Where the index stands. The record is one row; an index from before the
// record is judged by its file rows. Every row of one index is keyed under
// one root, so the rows with the least and the greatest key stand for all
// of them (two look-ups in the key's index, not a scan); a row left over
// from an older root sorts to one end or the other, and the ends that lie
// elsewhere tell which folder that was.
Result<Standing> standing_of(const Indexer& indexer, const fs::path& root) {
  auto conn = indexer.lock();
  if (!conn) return fail(conn.error());
  std::string root_key = path_text(root);
  auto recorded = built_for::read(conn->db());
  if (!recorded) return fail(recorded.error());
  if (*recorded) {
    if (**recorded == root_key) return Standing{};
    return Standing{Built::Elsewhere, std::move(*recorded)};
  }
  if (root_key == "/") root_key.clear();  // every key already starts with the separator
  std::vector<KeyedRow> elsewhere;
  for (std::string_view sql : {"SELECT path, kind FROM files_meta ORDER BY path LIMIT 1",
                               "SELECT path, kind FROM files_meta ORDER BY path DESC LIMIT 1"}) {
    auto end = conn->db().prepare(sql);
    if (!end) return fail(end.error());
    auto row = end->step();
    if (!row) return fail(row.error());
    if (!*row) return Standing{Built::Unknown, std::nullopt};
    KeyedRow keyed{end->column_text(0), end->column_text(1)};
    if (!keyed_under(keyed, root_key)) elsewhere.push_back(std::move(keyed));
  }
  if (elsewhere.empty()) return Standing{Built::HereUnrecorded, std::nullopt};
  return Standing{Built::Elsewhere, indexed_under(elsewhere)};
}

// Records the project's root as the folder of an older index whose rows
// already lie under it, so that a copy of it is known even once no file is
// left in it.
Status record_root(const Indexer& indexer, std::string_view root) {
  auto conn = indexer.lock();
  if (!conn) return fail(conn.error());
  return built_for::record(conn->db(), root);
}

// What the index keeps of the project beside its rows follows it from the
// folder keyed `from` (when known) to the folder keyed `to`, in one
// transaction: the audit log names the files where they are now, and the
// idempotency keys go, since their stored results name the files of the
// other folder.
Status follow_the_project(const Indexer& indexer, const std::optional<std::string>& from,
                          std::string_view to) {
  auto conn = indexer.lock();
  if (!conn) return fail(conn.error());
  sqlite::Database& db = conn->db();
  auto tx = sqlite::Transaction::begin_immediate(db);
  if (!tx) return fail(tx.error());
  if (from) {
    if (auto st = audit_log::reroot(db, *from, to); !st) return st;
  }
  if (auto st = idempotency::clear(db); !st) return st;
  return tx->commit();
}

}  // namespace

Status Indexer::rebuild_if_built_elsewhere(const project::Project& project,
                                           const vostrel::fs::write_lock::Wait& wait) const {
  auto standing = standing_of(*this, project.root);
  if (!standing) return fail(standing.error());
  if (standing->built == Built::Here) return {};
  if (auto why = read_only_because(db_path_)) {
    // Read as it is, as long as nothing in it names another folder.
    if (standing->built != Built::Elsewhere) return {};
    return fail(unwritable_index(db_path_, *why, "index built for another folder could not be rebuilt"));
  }
  auto lock = vostrel::fs::write_lock::take(project.root, wait);
  if (!lock) return fail(lock.error());
  // Two commands opening the moved project at once rebuild it once.
  standing = standing_of(*this, project.root);
  if (!standing) return fail(standing.error());
  if (standing->built == Built::Here) return {};
  const std::string root = path_text(project.root);
  if (standing->built == Built::HereUnrecorded) return record_root(*this, root);
  remove_left_over_temp_files(db_path_);
  // Before the rebuild, which records the project's root: should it fail,
  // the next opening finds the index still built for the other folder and
  // does both again, and the log, already following the project, has
  // nothing left under the other folder. With nothing to tell that folder
  // the log stays as written: which part of its paths was the folder is
  // not known.
  if (auto followed = follow_the_project(*this, standing->from, root); !followed) return followed;
  auto stats = full_reindex(project);
  if (!stats) return fail(stats.error());
  return {};
}

}  // namespace vostrel::index::indexer
