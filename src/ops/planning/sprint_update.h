// "sprint.update": merges given fields into a sprint file and rewrites it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "json/bound_record.h"
#include "ops/planning/update_operation.h"
#include "parser/sprint.h"
#include "project/entity_kind.h"
#include "timestamp/timestamp.h"

namespace vostrel::ops::planning {

// Every field but `id` may be left out (or null): that part stays as it is.
struct SprintUpdateInput {
  std::string id;
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<bool> clear_description;
  std::optional<timestamp::Date> start_date;
  std::optional<timestamp::Date> end_date;
  std::optional<std::string> status;
  std::optional<bool> clear_status;
  std::optional<std::string> body;
};
const json::BoundRecord<SprintUpdateInput>& bound_record(std::type_identity<SprintUpdateInput>);

// The sprint's part of the update flow (update_operation.h): execute refuses
// merged dates that run backwards; preview does not compare them.
struct SprintUpdate {
  static constexpr std::string_view name = "sprint.update";
  static constexpr project::EntityKind kind = project::EntityKind::Sprint;
  using File = parser::sprint::SprintFile;
  using Input = SprintUpdateInput;
  using Checked = std::monostate;

  static Result<Checked> check_input(const Input&) { return Checked{}; }
  // Given name and dates replace theirs; each clear flag that is true removes
  // its field, then a given value sets it (the value wins); a given body
  // replaces the whole body; `updated_at` becomes the current time, always.
  // `id`, `created_at` and unknown keys stay. The dates are not compared.
  static void apply(File& file, const Input& input, const Checked&);
  // check_sprint_dates of the merged dates.
  static Status check_before_write(const File& file);
};

using SprintUpdateOp = UpdateOperation<SprintUpdate>;

}  // namespace vostrel::ops::planning
