// "epic.update": merges given fields into an epic file and rewrites it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "json/bound_record.h"
#include "ops/planning/update_operation.h"
#include "parser/epic.h"
#include "project/entity_kind.h"

namespace vostrel::ops::planning {

// Every field but `id` may be left out (or null): that part stays as it is.
struct EpicUpdateInput {
  std::string id;
  std::optional<std::string> name;
  std::optional<std::string> code;
  std::optional<bool> clear_code;
  std::optional<std::string> description;
  std::optional<bool> clear_description;
  std::optional<std::string> status;
  std::optional<bool> clear_status;
  std::optional<std::string> color;
  std::optional<bool> clear_color;
  std::optional<std::string> body;
};
const json::BoundRecord<EpicUpdateInput>& bound_record(std::type_identity<EpicUpdateInput>);

// The epic's part of the update flow (update_operation.h): no checks.
struct EpicUpdate {
  static constexpr std::string_view name = "epic.update";
  static constexpr project::EntityKind kind = project::EntityKind::Epic;
  using File = parser::epic::EpicFile;
  using Input = EpicUpdateInput;
  using Checked = std::monostate;

  static Result<Checked> check_input(const Input&) { return Checked{}; }
  // Each clear flag that is true removes its field, then each given value
  // replaces its field (so a value wins over its own clear flag); a given
  // body replaces the whole body; `updated_at` becomes the current time,
  // always. `id`, `created_at` and unknown keys stay.
  static void apply(File& file, const Input& input, const Checked&);
  static Status check_before_write(const File&) { return {}; }
};

using EpicUpdateOp = UpdateOperation<EpicUpdate>;

}  // namespace vostrel::ops::planning
