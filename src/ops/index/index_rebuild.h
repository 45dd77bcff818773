// "index.rebuild": throws away every derived index row and indexes all entity
// files again.
#pragma once

#include <cstdint>
#include <type_traits>

#include "json/bound_record.h"
#include "ops/operation.h"

namespace vostrel::ops::index_ops {

// No fields; the input is never decoded, only hashed for the audit entry.
struct IndexRebuildInput {};

const json::BoundRecord<IndexRebuildInput>& bound_record(std::type_identity<IndexRebuildInput>);

struct IndexRebuildOutput {
  std::uint64_t reindexed = 0;    // task plus document files indexed (not sprints, milestones, epics)
  std::uint64_t duration_ms = 0;  // monotonic, whole milliseconds
};

const json::BoundRecord<IndexRebuildOutput>& bound_record(std::type_identity<IndexRebuildOutput>);

// Mutating, though it writes no project file: before the rebuild it removes
// what killed copies or builds of the index left beside it
// (index::remove_left_over_temp_files), and after it the stale temporary
// files of the project's folders (remove_stale_temp_files). One audit
// entry with no changed files and no undo data. The rebuild's error is
// returned unchanged (then no entry is recorded and no stale temporary file
// is removed).
class IndexRebuildOp final : public Operation {
 public:
  std::string_view name() const override { return "index.rebuild"; }
  runner::SideEffectClass side_effect_class() const override { return runner::SideEffectClass::Mutating; }
  nlohmann::json input_schema() const override;
  nlohmann::json output_schema() const override;
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
  // One "update" change on <root>/.vostrel/index.db: before "{} indexed rows
  // ({} tasks, {} docs)", after "full rebuild from {} disk files" (tasks,
  // docs, sprints and milestones; epics not counted). Errors: the FS error
  // the rebuild would fail with on a folder that cannot be listed.
  Result<preview::OperationPreview> preview(const context::OperationContext& ctx,
                                            nlohmann::json input) const override;
  Status undo(const context::OperationContext&, std::string_view) const override { return no_undo(); }
  bool index_only() const override { return true; }
};

}  // namespace vostrel::ops::index_ops
