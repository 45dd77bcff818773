// "index.reconcile": re-indexes the task, document, sprint and milestone files
// whose content changed, indexes new ones and removes the rows of files that
// are gone. Epic files and rows are left alone (only a rebuild refreshes them).
#pragma once

#include <cstdint>
#include <type_traits>

#include "json/bound_record.h"
#include "ops/operation.h"

namespace vostrel::ops::index_ops {

// No fields; the input is never decoded, only hashed for the audit entry.
struct IndexReconcileInput {};

const json::BoundRecord<IndexReconcileInput>& bound_record(std::type_identity<IndexReconcileInput>);

struct IndexReconcileOutput {
  std::uint64_t reindexed = 0;  // files whose re-index reported a change
  std::uint64_t pruned = 0;     // rows of files no longer listed, removed
  std::uint64_t scanned = 0;    // listed files plus files_meta rows examined
};

const json::BoundRecord<IndexReconcileOutput>& bound_record(std::type_identity<IndexReconcileOutput>);

// The reconcile itself, without the audit entry: every listed file
// re-indexed (tasks, then docs, sprints, milestones), then every row of those
// kinds whose path is no longer listed removed, then the task files recorded
// as not listed whose id no row holds any longer re-indexed again. A listed
// file that fails is recorded as failed and warned about, and a file gone
// since the listing gets no rows (Indexer::upsert_paths). A folder that is
// there but cannot be listed (index::walk::walk_md_texts) is no empty one:
// the rows of the files under it stay as they are, none pruned, and a
// warning through index::events names it (target "vostrel::ops::index",
// message "folder not listed; the rows of the files under it kept as they
// are", fields "path" and "error": its path text and the error's message).
// Any other failure ends it, and what was done before stays.
Result<IndexReconcileOutput> run_reconcile(const context::OperationContext& ctx);

// Mutating, though it writes no project file: after the reconcile it only
// clears away stale temporary files (remove_stale_temp_files). One audit
// entry with no changed files and no undo data.
class IndexReconcileOp final : public Operation {
 public:
  std::string_view name() const override { return "index.reconcile"; }
  runner::SideEffectClass side_effect_class() const override { return runner::SideEffectClass::Mutating; }
  nlohmann::json input_schema() const override;
  nlohmann::json output_schema() const override;
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
  // Judged by modification time, reading no file content: a file without a
  // row is a "create" (after "missing"), one whose time differs from the
  // stored one an "update" ("stale" -> "reindexed"), a row without a file a
  // "delete" (before "orphan"), after the listed files; a row under a
  // folder that cannot be listed is none of them, as the reconcile keeps it.
  Result<preview::OperationPreview> preview(const context::OperationContext& ctx,
                                            nlohmann::json input) const override;
  Status undo(const context::OperationContext&, std::string_view) const override { return no_undo(); }
  bool index_only() const override { return true; }
};

}  // namespace vostrel::ops::index_ops
