// "milestone.update": merges given fields into a milestone file and rewrites it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json/bound_record.h"
#include "ops/planning/update_operation.h"
#include "parser/id.h"
#include "parser/milestone.h"
#include "project/entity_kind.h"
#include "timestamp/timestamp.h"

namespace vostrel::ops::planning {

// Every field but `id` may be left out (or null): that part stays as it is.
// `parent_id` is read as any text and checked right after decoding.
struct MilestoneUpdateInput {
  std::string id;
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<bool> clear_description;
  std::optional<timestamp::Date> date;
  std::optional<std::string> parent_id;
  std::optional<bool> clear_parent_id;
  std::optional<std::string> project;
  std::optional<bool> clear_project;
  std::optional<std::string> status;
  std::optional<bool> clear_status;
  std::optional<std::string> body;
};
const json::BoundRecord<MilestoneUpdateInput>& bound_record(std::type_identity<MilestoneUpdateInput>);

// The milestone's part of the update flow (update_operation.h): the parent is
// checked before the file is read.
struct MilestoneUpdate {
  static constexpr std::string_view name = "milestone.update";
  static constexpr project::EntityKind kind = project::EntityKind::Milestone;
  using File = parser::milestone::MilestoneFile;
  using Input = MilestoneUpdateInput;
  using Checked = std::optional<parser::id::EntityId>;  // the parent

  // parent_id_of the input's `parent_id`.
  static Result<Checked> check_input(const Input& input);
  // Given name and date replace theirs; each clear flag that is true removes
  // its field, then a given value (for the parent, `parent`) sets it (the
  // value wins); a given body replaces the whole body; `updated_at` becomes
  // the current time, always. `id`, `created_at` and unknown keys stay.
  static void apply(File& file, const Input& input, const Checked& parent);
  static Status check_before_write(const File&) { return {}; }
};

using MilestoneUpdateOp = UpdateOperation<MilestoneUpdate>;

}  // namespace vostrel::ops::planning
