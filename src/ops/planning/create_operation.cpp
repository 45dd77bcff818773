/*
 * Implements the shared create flow for each planning kind, instantiated here for epics, sprints
 * and milestones. execute and preview both go through decode_checked, so they accept and refuse
 * the same inputs. Only execute adds check_before_write. It then hands a builder to create_file,
 * which picks the identifier and calls the builder with it. The builder reads the decoded input
 * and the check result through a pointer into the local CheckedInput.
 */
#include "ops/planning/create_operation.h"

#include "json/schema.h"
#include "ops/context.h"
#include "ops/planning/epic_create.h"
#include "ops/planning/milestone_create.h"
#include "ops/planning/planning_files.h"
#include "ops/planning/sprint_create.h"

namespace vostrel::ops::planning {

namespace {

// The decoded input that passed check_input, and what that check gave.
template <class Traits>
struct CheckedInput {
  typename Traits::Input input;
  typename Traits::Checked checked;

  // The closure captures `this`, not copies of the fields, so it reads input and checked at each
  // call and must not be called after this CheckedInput is gone.
  BuildFile<typename Traits::File> builder() const {
    return [this](const parser::id::EntityId& id) { return Traits::build(input, checked, id); };
  }
};

// Decoding comes first, so check_input only ever sees a decoded value. The first failure is
// returned as it is.
template <class Traits>
Result<CheckedInput<Traits>> decode_checked(const nlohmann::json& input) {
  auto in = json::decode_input<typename Traits::Input>(input);
  if (!in) return fail(in.error());
  auto checked = Traits::check_input(*in);
  if (!checked) return fail(checked.error());
  return CheckedInput<Traits>{std::move(*in), std::move(*checked)};
}

}  // namespace

template <class Traits>
nlohmann::json CreateOperation<Traits>::input_schema() const {
  return json::schema_document(json::record_of<typename Traits::Input>());
}

template <class Traits>
nlohmann::json CreateOperation<Traits>::output_schema() const {
  return json::schema_document(json::record_of<typename Traits::Output>());
}

template <class Traits>
Result<nlohmann::json> CreateOperation<Traits>::execute(const context::OperationContext& ctx,
                                                        nlohmann::json input, AuditWriter& audit) const {
  auto in = decode_checked<Traits>(input);
  if (!in) return fail(in.error());
  if (auto valid = Traits::check_before_write(in->input); !valid) return fail(valid.error());
  // The original JSON `input`, not the decoded record, goes to create_file together with the
  // operation name and the audit writer.
  auto created = create_file(ctx, name(), input, audit, in->builder());
  if (!created) return fail(created.error());
  // The output takes id and path from what create_file reports, so they name the file actually
  // written.
  return json::encode(typename Traits::Output{created->id, created->path});
}

template <class Traits>
Result<preview::OperationPreview> CreateOperation<Traits>::preview(const context::OperationContext& ctx,
                                                                   nlohmann::json input) const {
  auto in = decode_checked<Traits>(input);
  if (!in) return fail(in.error());
  // No check_before_write and no audit writer here: preview_create only reads under the root, so
  // an input that execute would refuse at that step still previews.
  return preview_create(ctx.project.root, in->builder());
}

template <class Traits>
Status CreateOperation<Traits>::undo(const context::OperationContext& ctx, std::string_view undo_data) const {
  return undo_create(ctx.project.root, Traits::kind, undo_data);
}

// The member definitions live only in this file, so a Traits missing from these explicit
// instantiations would fail to link.
template class CreateOperation<EpicCreate>;
template class CreateOperation<SprintCreate>;
template class CreateOperation<MilestoneCreate>;

}  // namespace vostrel::ops::planning
