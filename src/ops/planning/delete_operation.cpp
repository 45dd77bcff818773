/*
 * Implements the shared delete flow for epics, sprints and milestones, plus
 * output_with_task_count, which builds the counting output. execute and preview share read_target,
 * so both refuse the same ids and see the same strict text. execute keeps a fixed order: remove
 * the file and its rows, make the output, then record the entry. A failure after removal therefore
 * returns with the file already gone and nothing recorded.
 */
#include "ops/planning/delete_operation.h"

#include <cstdint>

#include "fs/path_text.h"
#include "json/bound_record.h"
#include "json/schema.h"
#include "ops/context.h"
#include "ops/planning/epic_delete.h"
#include "ops/planning/milestone_delete.h"
#include "ops/planning/sprint_delete.h"

namespace vostrel::ops::planning {

namespace {

// The output of a deletion that counts the tasks naming the entity.
struct DeletedEntityOutput {
  std::uint64_t affected_task_count = 0;
  std::string id;
  std::string path;
};

// Built once on first use; the bound member names are the JSON member names of the output.
const json::BoundRecord<DeletedEntityOutput>& bound_record(std::type_identity<DeletedEntityOutput>) {
  static const auto r =
      json::BoundRecord<DeletedEntityOutput>("DeletedEntityOutput")
          .field("affected_task_count", &DeletedEntityOutput::affected_task_count, json::Kind::u64())
          .field("id", &DeletedEntityOutput::id, json::Kind::string())
          .field("path", &DeletedEntityOutput::path, json::Kind::string());
  return r;
}

// Decode, id check and strict read: what execute and preview share.
template <class Traits>
Result<EntityText> read_target(const context::OperationContext& ctx, const nlohmann::json& input) {
  // Only the decoded `id` is used. A decode error returns before any file is read.
  auto in = json::decode_input<typename Traits::Input>(input);
  if (!in) return fail(in.error());
  return read_entity(ctx.project.root, Traits::kind, in->id);
}

}  // namespace

template <class Traits>
nlohmann::json DeleteOperation<Traits>::input_schema() const {
  return json::schema_document(json::record_of<typename Traits::Input>());
}

template <class Traits>
Result<nlohmann::json> DeleteOperation<Traits>::execute(const context::OperationContext& ctx,
                                                        nlohmann::json input, AuditWriter& audit) const {
  auto target = read_target<Traits>(ctx, input);
  if (!target) return fail(target.error());
  // If removal fails, no output is made and nothing is recorded.
  if (auto removed = remove_entity(ctx, Traits::kind, *target); !removed) {
    return fail(removed.error());
  }
  // Traits::output runs after the file and its index rows are removed, as the header's contract
  // for it states.
  auto output = Traits::output(ctx, *target);
  if (!output) return fail(output.error());
  // The entry is recorded from `target`, the text read before removal, so undo can write exactly
  // that text back.
  if (auto recorded = record_delete(ctx, name(), input, audit, *target); !recorded) {
    return fail(recorded.error());
  }
  return output;
}

template <class Traits>
Result<preview::OperationPreview> DeleteOperation<Traits>::preview(const context::OperationContext& ctx,
                                                                   nlohmann::json input) const {
  auto target = read_target<Traits>(ctx, input);
  if (!target) return fail(target.error());
  // Because preview uses the same strict read, a file that is not valid UTF-8 fails preview just
  // as it fails execute.
  return preview_delete(*target);
}

template <class Traits>
Status DeleteOperation<Traits>::undo(const context::OperationContext& ctx, std::string_view undo_data) const {
  return undo_delete(ctx, Traits::kind, undo_data);
}

template class DeleteOperation<EpicDelete>;
template class DeleteOperation<SprintDelete>;
template class DeleteOperation<MilestoneDelete>;

Result<nlohmann::json> output_with_task_count(const context::OperationContext& ctx, const EntityText& removed,
                                              index::planning_queries::TaskKey key,
                                              const std::optional<std::string>& name) {
  // count stays 0 unless a name is given and the query succeeds with a positive result. The > 0
  // test also keeps a negative result from wrapping in the unsigned cast.
  std::uint64_t count = 0;
  // Without a name, no lock is taken and no query is made.
  if (name) {
    // The index lock is held until conn leaves scope at the end of this block, covering only the
    // count query.
    auto conn = ctx.indexer.lock();
    if (!conn) return fail(conn.error());
    auto counted = index::planning_queries::count_tasks_naming(conn->db(), key, *name);
    // A failed count is reported as no tasks: the deletion itself has happened.
    if (counted && *counted > 0) count = static_cast<std::uint64_t>(*counted);
  }
  // For example, with a name given and three indexed tasks holding exactly it under `key`,
  // affected_task_count is 3.
  return json::encode(DeletedEntityOutput{count, removed.id.str(), fs::path_text(removed.path)});
}

}  // namespace vostrel::ops::planning
