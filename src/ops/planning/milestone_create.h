// "milestone.create": numbers, writes and indexes a new milestone file
// ("MS-nnn").
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json/bound_record.h"
#include "ops/planning/create_operation.h"
#include "parser/id.h"
#include "parser/milestone.h"
#include "project/entity_kind.h"
#include "timestamp/timestamp.h"

namespace vostrel::ops::planning {

// `parent_id` is read as any text and checked with the identifier rules
// right after decoding (parent_id_of).
struct MilestoneCreateInput {
  std::string name;
  std::optional<std::string> description;
  timestamp::Date date;
  std::optional<std::string> parent_id;
  std::optional<std::string> project;
  std::optional<std::string> status;
  std::string body;
};
const json::BoundRecord<MilestoneCreateInput>& bound_record(std::type_identity<MilestoneCreateInput>);

struct MilestoneCreateOutput {
  std::string id;
  std::string path;
};
const json::BoundRecord<MilestoneCreateOutput>& bound_record(std::type_identity<MilestoneCreateOutput>);

// A given `parent_id` as an identifier; INTERNAL "invalid id: {reason}" when
// it breaks the identifier rules (a file holding it could not be read back).
Result<std::optional<parser::id::EntityId>> parent_id_of(const std::optional<std::string>& text);

// The milestone's part of the create flow (create_operation.h): the parent
// is checked before the counter moves.
struct MilestoneCreate {
  static constexpr std::string_view name = "milestone.create";
  static constexpr project::EntityKind kind = project::EntityKind::Milestone;
  using File = parser::milestone::MilestoneFile;
  using Input = MilestoneCreateInput;
  using Output = MilestoneCreateOutput;
  using Checked = std::optional<parser::id::EntityId>;  // the parent

  // parent_id_of the input's `parent_id`.
  static Result<Checked> check_input(const Input& input);
  static Status check_before_write(const Input&) { return {}; }
  // The input's fields as given with the checked `parent`, both creation
  // times one current instant, no unknown keys, the input's body. Never fails.
  static File build(const Input& input, const Checked& parent, const parser::id::EntityId& id);
};

using MilestoneCreateOp = CreateOperation<MilestoneCreate>;

}  // namespace vostrel::ops::planning
