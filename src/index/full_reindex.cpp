// The full rebuild: every derived table emptied and written again from the
// entity files, in one transaction.
#include "index/indexer.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fs/read.h"
#include "index/built_for.h"
#include "index/file_kinds.h"
#include "index/files_meta.h"
#include "index/fts_builder.h"
#include "index/group_writer.h"
#include "index/read_ahead.h"
#include "index/rebuild_setup.h"
#include "index/walk.h"
#include "timestamp/timestamp.h"

namespace vostrel::index::indexer {

namespace fs = std::filesystem;

namespace {

// The rebuild's order of kinds.
constexpr const Kind* kRebuildOrder[] = {&kTask, &kDoc, &kSprint, &kMilestone, &kEpic};

}  // namespace

Result<ReindexStats> Indexer::full_reindex(const project::Project& project) const {
  const auto started = std::chrono::steady_clock::now();
  const std::string now = timestamp::format_index(timestamp::now());
  const std::string project_name = project.record.name;
  // Before anything is emptied: a folder that cannot be listed would lose
  // the rows of every file under it.
  std::vector<std::vector<std::string>> listings;
  for (const Kind* kind : kRebuildOrder) {
    auto listed = walk::list_md_texts(project.root, kind->folder);
    if (!listed) return fail(listed.error());
    listings.push_back(std::move(*listed));
  }

  auto conn = lock();
  if (!conn) return fail(conn.error());
  sqlite::Database& db = conn->db();
  auto foreign_keys_off = ForeignKeysOff::begin(db);
  if (!foreign_keys_off) return fail(foreign_keys_off.error());
  auto settings = RebuildSettings::begin(db);
  if (!settings) return fail(settings.error());
  auto tx = sqlite::Transaction::begin_immediate(db);
  if (!tx) return fail(tx.error());
  auto set_aside = set_aside_schema_objects(db);
  if (!set_aside) return fail(set_aside.error());
  auto full_text_sql = drop_full_text(db);
  if (!full_text_sql) return fail(full_text_sql.error());
  // Without a builder (it could not start) the table is filled from the rows.
  auto builder = FtsBuilder::start(kFullText, *full_text_sql);
  FtsBuilder* full_text = builder ? builder->get() : nullptr;
  // The tables that "DELETE FROM tasks" would empty through its cascade are
  // emptied explicitly, since the rebuild runs without foreign keys.
  for (const char* sql :
       {"DELETE FROM task_assignees", "DELETE FROM task_checklist", "DELETE FROM comments",
        "DELETE FROM task_tags", "DELETE FROM dependencies", "DELETE FROM tasks", "DELETE FROM docs",
        "DELETE FROM sprints", "DELETE FROM milestones", "DELETE FROM epics", "DELETE FROM tags",
        "DELETE FROM files_meta", "DELETE FROM wikilinks"}) {
    if (auto st = db.exec(sql); !st) return fail(st.error());
  }

  // Every listed file in rebuild order; worker threads read and parse ahead
  // while this thread writes, so the rows go in exactly as one file at a time
  // would put them.
  struct Listed {
    const Kind* kind;
    const std::string* path;
  };
  std::vector<Listed> files;
  for (std::size_t k = 0; k < std::size(kRebuildOrder); ++k) {
    for (const std::string& path : listings[k]) files.push_back({kRebuildOrder[k], &path});
  }
  using Prepared = Result<PreparedFile>;
  const std::function<Prepared(std::size_t)> read_and_prepare = [&](std::size_t i) -> Prepared {
    const fs::path path = *files[i].path;
    auto bytes = vostrel::fs::read::read_file(path, vostrel::fs::read::kMarkdownLimit);
    if (!bytes && vanished(bytes.error())) return fail(bytes.error());
    // A file that cannot be read goes on as one that failed to parse: no
    // bytes, no hash, and the read's error.
    PreparedFile file;
    if (bytes) {
      std::string hash = content_hash(*bytes);
      file = prepare(*files[i].kind, path, std::move(*bytes), std::move(hash));
    } else {
      file.path = path;
      file.parsed = fail(bytes.error());
    }
    file.mtime_ns = file_mtime_ns_or_now(path);
    return file;
  };
  ReindexStats stats;
  Status outcome;
  const std::string root = path_text(project.root);
  GroupWriter writer(db, project_name, root, now, stats, full_text);
  const std::function<bool(std::size_t, Prepared&)> write = [&](std::size_t i, Prepared& file) {
    // Only a file gone since the listing fails to be prepared: it gets no
    // rows, as if it had not been listed.
    if (!file) return true;
    outcome = writer.add(*files[i].kind, std::move(*file));
    return outcome.has_value();
  };
  Status run = for_each_read_ahead(files.size(), prepare_workers(2), read_and_prepare, write);
  if (outcome) outcome = std::move(run);
  if (outcome) outcome = writer.flush();
  if (!outcome) return fail(outcome.error());
  if (auto st = restore_full_text(db, *full_text_sql, full_text, writer.full_text_rows()); !st) {
    return fail(st.error());
  }
  if (auto st = restore_schema_objects(db, *set_aside); !st) return fail(st.error());
  if (auto st = built_for::record(db, root); !st) return fail(st.error());
  if (auto st = tx->commit(); !st) return fail(st.error());
  const auto elapsed = std::chrono::steady_clock::now() - started;
  stats.duration_ms =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  return stats;
}

}  // namespace vostrel::index::indexer
