/*
 * Binds the milestone update input and applies it in place to a loaded milestone file. The update
 * flow calls check_input before apply, so the parent text is already an EntityId when apply runs.
 * apply then writes that checked value, never the raw input text.
 */
#include "ops/planning/milestone_update.h"

#include "ops/field_merge.h"
#include "ops/planning/milestone_create.h"

namespace vostrel::ops::planning {

namespace {

using json::Default;
using json::Kind;
using Input = MilestoneUpdateInput;

// Shorthand so that an absent or null JSON value decodes to an empty optional.
Kind opt(Kind kind) { return Kind::optional(std::move(kind)); }

}  // namespace

const json::BoundRecord<Input>& bound_record(std::type_identity<Input>) {
  static const auto r =
      json::BoundRecord<Input>("MilestoneUpdateInput")
          .field("id", &Input::id, Kind::string())
          .field("name", &Input::name, opt(Kind::string()), Default(nullptr))
          .field("description", &Input::description, opt(Kind::string()), Default(nullptr))
          .field("clear_description", &Input::clear_description, opt(Kind::boolean()), Default(nullptr))
          .field("date", &Input::date, opt(Kind::date()), Default(nullptr))
          .field("parent_id", &Input::parent_id, opt(Kind::ref(parser::id::entity_id_type())),
                 Default(nullptr))
          .field("clear_parent_id", &Input::clear_parent_id, opt(Kind::boolean()), Default(nullptr))
          .field("project", &Input::project, opt(Kind::string()), Default(nullptr))
          .field("clear_project", &Input::clear_project, opt(Kind::boolean()), Default(nullptr))
          .field("status", &Input::status, opt(Kind::string()), Default(nullptr))
          .field("clear_status", &Input::clear_status, opt(Kind::boolean()), Default(nullptr))
          .field("body", &Input::body, opt(Kind::string()), Default(nullptr));
  return r;
}

// Reuses the create step's parser: an absent `parent_id` yields an empty Checked, and a malformed
// one fails the update before any file change.
Result<MilestoneUpdate::Checked> MilestoneUpdate::check_input(const Input& input) {
  return parent_id_of(input.parent_id);
}

void MilestoneUpdate::apply(File& file, const Input& input, const Checked& parent) {
  auto& m = file.metadata;
  if (input.name) m.name = *input.name;
  clear_then_set(m.description, input.clear_description, input.description);
  // The date has no clear flag because the metadata's date is not optional; it can only be
  // replaced.
  if (input.date) m.date = *input.date;
  // The parent comes from the checked `parent`, not `input.parent_id`, so the stored value is the
  // parsed identifier.
  clear_then_set(m.parent_id, input.clear_parent_id, parent);
  clear_then_set(m.project, input.clear_project, input.project);
  clear_then_set(m.status, input.clear_status, input.status);
  if (input.body) file.body = *input.body;
  // Stamped even when nothing else was given, so every successful update changes the file.
  m.updated_at = timestamp::now();
}

}  // namespace vostrel::ops::planning
