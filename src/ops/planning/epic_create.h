// "epic.create": numbers, writes and indexes a new epic file ("EPIC-nnn").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "json/bound_record.h"
#include "ops/planning/create_operation.h"
#include "parser/epic.h"
#include "parser/id.h"
#include "project/entity_kind.h"

namespace vostrel::ops::planning {

// The input: any texts, none checked beyond their JSON type.
struct EpicCreateInput {
  std::string name;
  std::optional<std::string> code;
  std::optional<std::string> description;
  std::optional<std::string> status;
  std::optional<std::string> color;
  std::string body;
};
const json::BoundRecord<EpicCreateInput>& bound_record(std::type_identity<EpicCreateInput>);

struct EpicCreateOutput {
  std::string id;
  std::string path;
};
const json::BoundRecord<EpicCreateOutput>& bound_record(std::type_identity<EpicCreateOutput>);

// The epic's part of the create flow (create_operation.h): no input check.
struct EpicCreate {
  static constexpr std::string_view name = "epic.create";
  static constexpr project::EntityKind kind = project::EntityKind::Epic;
  using File = parser::epic::EpicFile;
  using Input = EpicCreateInput;
  using Output = EpicCreateOutput;
  using Checked = std::monostate;

  static Result<Checked> check_input(const Input&) { return Checked{}; }
  static Status check_before_write(const Input&) { return {}; }
  // The input's texts as given, both creation times one current instant, no
  // unknown keys, the input's body. Never fails.
  static File build(const Input& input, const Checked&, const parser::id::EntityId& id);
};

using EpicCreateOp = CreateOperation<EpicCreate>;

}  // namespace vostrel::ops::planning
