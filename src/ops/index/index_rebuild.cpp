/*
 * Implements index.rebuild. Execution clears left-over index copies, runs the indexer's full
 * reindex and times it, sweeps stale temporary files, then records one audit entry. The preview
 * changes nothing: it counts task and document rows under the index mutex and the Markdown files
 * on disk.
 */
#include "ops/index/index_rebuild.h"

#include <chrono>

#include <fmt/format.h>

#include "index/files_meta.h"
#include "index/index_files.h"
#include "index/indexed_files.h"
#include "index/indexer.h"
#include "index/row_counts.h"
#include "index/walk.h"
#include "json/schema.h"
#include "ops/audit.h"
#include "ops/context.h"
#include "ops/index/stale_temp_files.h"
#include "ops/params_hash.h"

namespace vostrel::ops::index_ops {

// A function-local static, built once on first use and shared by every later call; with no fields,
// only its name and description reach the schema.
const json::BoundRecord<IndexRebuildInput>& bound_record(std::type_identity<IndexRebuildInput>) {
  static const auto r = json::BoundRecord<IndexRebuildInput>(
      "IndexRebuildInput", "No input parameters \u2014 rebuild always covers the full corpus.");
  return r;
}

const json::BoundRecord<IndexRebuildOutput>& bound_record(std::type_identity<IndexRebuildOutput>) {
  using O = IndexRebuildOutput;
  static const auto r =
      json::BoundRecord<O>("IndexRebuildOutput")
          .field("reindexed", &O::reindexed, json::Kind::u64(),
                 "Total files successfully re-indexed (tasks + docs + sprints + milestones).")
          .field("duration_ms", &O::duration_ms, json::Kind::u64(),
                 "Wall-clock milliseconds the rebuild took.");
  return r;
}

nlohmann::json IndexRebuildOp::input_schema() const {
  return json::schema_document(json::record_of<IndexRebuildInput>());
}

nlohmann::json IndexRebuildOp::output_schema() const {
  return json::schema_document(json::record_of<IndexRebuildOutput>());
}

Result<nlohmann::json> IndexRebuildOp::execute(const context::OperationContext& ctx, nlohmann::json input,
                                               AuditWriter& audit) const {
  // A steady clock, so a wall-clock change during the rebuild cannot make the duration jump or go
  // negative.
  const auto start = std::chrono::steady_clock::now();
  // Under the runner's write lock no copy or build of the index is under way.
  index::remove_left_over_temp_files(ctx.indexer.db_path());
  auto stats = ctx.indexer.full_reindex(ctx.project);
  if (!stats) return fail(stats.error());
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  // Reached only after a successful rebuild; it returns nothing, so the sweep cannot fail the
  // operation.
  remove_stale_temp_files(ctx.project.root);

  auto entry =
      audit::AuditEntry::make("index.rebuild", ctx.actor, audit::params_hash(input), {}, std::nullopt);
  if (auto recorded = audit.record(std::move(entry)); !recorded) return fail(recorded.error());
  // Only the tasks and docs counts are summed, the first made 64-bit so the addition is done in 64
  // bits; e.g. 12 tasks and 3 docs report 15.
  return json::encode(IndexRebuildOutput{std::uint64_t{stats->tasks} + stats->docs,
                                         static_cast<std::uint64_t>(elapsed.count())});
}

Result<preview::OperationPreview> IndexRebuildOp::preview(const context::OperationContext& ctx,
                                                          nlohmann::json /*input*/) const {
  std::uint64_t tasks = 0;
  std::uint64_t docs = 0;
  {
    // The lock lives only inside this block, so the folder listing below runs without holding the
    // index.
    auto conn = ctx.indexer.lock();
    if (!conn) return fail(conn.error());
    auto t = index::row_counts::count_tasks(conn->db());
    if (!t) return fail(t.error());
    auto d = index::row_counts::count_docs(conn->db());
    if (!d) return fail(d.error());
    tasks = *t;
    docs = *d;
  }
  std::size_t on_disk = 0;
  // on_disk counts the Markdown files of every folder in kFolders, while the before text counts
  // only task and document rows, so the two numbers need not match on an up-to-date index.
  for (const auto& folder : index::indexed_files::kFolders) {
    // The rebuild itself would fail on a folder that cannot be listed.
    auto listed = index::walk::list_md_texts(ctx.project.root, folder.name);
    if (!listed) return fail(listed.error());
    on_disk += listed->size();
  }
  preview::PreviewChange change;
  change.path = index::indexer::path_text(index::indexer::Indexer::path_of(ctx.project.root));
  change.kind = preview::PreviewKind::Update;
  // E.g. 40 task rows and 5 doc rows give "45 indexed rows (40 tasks, 5 docs)".
  change.before = fmt::format("{} indexed rows ({} tasks, {} docs)", tasks + docs, tasks, docs);
  change.after = fmt::format("full rebuild from {} disk files", on_disk);
  return preview::OperationPreview{{std::move(change)}};
}

}  // namespace vostrel::ops::index_ops
