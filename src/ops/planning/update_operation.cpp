/*
 * Implements the shared update flow for the epic, sprint and milestone kinds. load_merged decodes
 * the input, runs the kind's input checks, loads the named file and merges the input into it.
 * execute then runs the pre-write check and rewrites the file with an audit entry, while preview
 * turns the same merged file into a change without writing. undo hands the stored undo data to
 * undo_update with the kind. The template is instantiated explicitly at the end for the three
 * trait types.
 */
#include "ops/planning/update_operation.h"

#include "json/schema.h"
#include "ops/context.h"
#include "ops/planning/epic_update.h"
#include "ops/planning/milestone_update.h"
#include "ops/planning/planning_files.h"
#include "ops/planning/sprint_update.h"

namespace vostrel::ops::planning {

namespace {

// The file read with the input merged in, and the id the input named.
template <class Traits>
struct Merged {
  // Moved out of the decoded input so that execute can return it after the file is written.
  std::string id;
  LoadedFile<typename Traits::File> loaded;
};

// Decode, input checks, id check, strict read, parse and merge: what execute
// and preview share.
template <class Traits>
Result<Merged<Traits>> load_merged(const context::OperationContext& ctx, const nlohmann::json& input) {
  auto in = json::decode_input<typename Traits::Input>(input);
  if (!in) return fail(in.error());
  // check_input runs before anything is read, so a rejected input never touches the disk.
  auto checked = Traits::check_input(*in);
  if (!checked) return fail(checked.error());
  auto loaded = load_file<typename Traits::File>(ctx.project.root, in->id);
  if (!loaded) return fail(loaded.error());
  // apply changes the loaded file in place before any write check. Because of this, preview shows
  // the merged text even when execute would refuse it.
  Traits::apply(loaded->file, *in, *checked);
  return Merged<Traits>{std::move(in->id), std::move(*loaded)};
}

}  // namespace

template <class Traits>
nlohmann::json UpdateOperation<Traits>::input_schema() const {
  return json::schema_document(json::record_of<typename Traits::Input>());
}

template <class Traits>
Result<nlohmann::json> UpdateOperation<Traits>::execute(const context::OperationContext& ctx,
                                                        nlohmann::json input, AuditWriter& audit) const {
  auto merged = load_merged<Traits>(ctx, input);
  if (!merged) return fail(merged.error());
  // Returning here skips rewrite_file, so a file whose merged values fail the kind's check is
  // never written.
  if (auto valid = Traits::check_before_write(merged->loaded.file); !valid) {
    return fail(valid.error());
  }
  // rewrite_file gets the operation name, the raw input and the audit writer along with the loaded
  // file, and returns the path it wrote.
  auto path = rewrite_file(ctx, name(), input, audit, merged->loaded);
  if (!path) return fail(path.error());
  return json::encode(EntityPathOutput{std::move(merged->id), std::move(*path)});
}

template <class Traits>
Result<preview::OperationPreview> UpdateOperation<Traits>::preview(const context::OperationContext& ctx,
                                                                   nlohmann::json input) const {
  auto merged = load_merged<Traits>(ctx, input);
  if (!merged) return fail(merged.error());
  return preview_update(merged->loaded);
}

template <class Traits>
Status UpdateOperation<Traits>::undo(const context::OperationContext& ctx, std::string_view undo_data) const {
  return undo_update(ctx.project.root, Traits::kind, undo_data);
}

// Only these three trait types get compiled UpdateOperation code; any other kind needs its own
// instantiation line here.
template class UpdateOperation<EpicUpdate>;
template class UpdateOperation<SprintUpdate>;
template class UpdateOperation<MilestoneUpdate>;

}  // namespace vostrel::ops::planning
