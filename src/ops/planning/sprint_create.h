// "sprint.create": numbers, writes and indexes a new sprint file ("SP-nnn").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "json/bound_record.h"
#include "ops/planning/create_operation.h"
#include "parser/id.h"
#include "parser/sprint.h"
#include "project/entity_kind.h"
#include "timestamp/timestamp.h"

namespace vostrel::ops::planning {

struct SprintCreateInput {
  std::string name;
  std::optional<std::string> description;
  timestamp::Date start_date;
  timestamp::Date end_date;
  std::optional<std::string> status;
  std::string body;
};
const json::BoundRecord<SprintCreateInput>& bound_record(std::type_identity<SprintCreateInput>);

struct SprintCreateOutput {
  std::string id;
  std::string path;
};
const json::BoundRecord<SprintCreateOutput>& bound_record(std::type_identity<SprintCreateOutput>);

// INTERNAL "sprint end_date must be on or after start_date" when `end` lies
// before `start`; equal days pass.
Status check_sprint_dates(timestamp::Date start, timestamp::Date end);

// The sprint's part of the create flow (create_operation.h): execute refuses
// dates that run backwards before anything is read; preview does not compare
// them.
struct SprintCreate {
  static constexpr std::string_view name = "sprint.create";
  static constexpr project::EntityKind kind = project::EntityKind::Sprint;
  using File = parser::sprint::SprintFile;
  using Input = SprintCreateInput;
  using Output = SprintCreateOutput;
  using Checked = std::monostate;

  static Result<Checked> check_input(const Input&) { return Checked{}; }
  // check_sprint_dates of the input's dates.
  static Status check_before_write(const Input& input);
  // The input's fields as given, both creation times one current instant, no
  // unknown keys, the input's body. Never fails.
  static File build(const Input& input, const Checked&, const parser::id::EntityId& id);
};

using SprintCreateOp = CreateOperation<SprintCreate>;

}  // namespace vostrel::ops::planning
