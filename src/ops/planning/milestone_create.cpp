/*
 * Binds the milestone create input and output, parses a given parent id, and builds the new
 * milestone file. The shared create flow calls check_input first and passes its result to build
 * together with the allocated id. As a result, build only ever sees a parent that is already an
 * EntityId and cannot fail on it.
 */
#include "ops/planning/milestone_create.h"

namespace vostrel::ops::planning {

namespace {

using json::Default;
using json::Kind;
using parser::id::EntityId;
using Input = MilestoneCreateInput;

}  // namespace

const json::BoundRecord<Input>& bound_record(std::type_identity<Input>) {
  // Only `name` and `date` are required. Every other field may be absent, defaulting to null, or
  // to an empty text for `body`.
  static const auto r =
      json::BoundRecord<Input>("MilestoneCreateInput")
          .field("name", &Input::name, Kind::string())
          .field("description", &Input::description, Kind::optional(Kind::string()), Default(nullptr))
          .field("date", &Input::date, Kind::date())
          .field("parent_id", &Input::parent_id, Kind::optional(Kind::ref(parser::id::entity_id_type())),
                 Default(nullptr))
          .field("project", &Input::project, Kind::optional(Kind::string()), Default(nullptr))
          .field("status", &Input::status, Kind::optional(Kind::string()), Default(nullptr))
          .field("body", &Input::body, Kind::string(), Default(""));
  return r;
}

const json::BoundRecord<MilestoneCreateOutput>& bound_record(std::type_identity<MilestoneCreateOutput>) {
  static const auto r = json::BoundRecord<MilestoneCreateOutput>("MilestoneCreateOutput")
                            .field("id", &MilestoneCreateOutput::id, Kind::string())
                            .field("path", &MilestoneCreateOutput::path, Kind::string());
  return r;
}

// Absent text is not an error and yields an empty parent. Present text must parse as an EntityId,
// otherwise the parse error is returned unchanged.
Result<std::optional<EntityId>> parent_id_of(const std::optional<std::string>& text) {
  if (!text) return std::optional<EntityId>();
  auto id = EntityId::parse(*text);
  if (!id) return fail(id.error());
  return std::optional<EntityId>(std::move(*id));
}

// The empty or parsed parent becomes Checked directly; no file is looked up, so a parent that
// names no existing entity is accepted.
Result<MilestoneCreate::Checked> MilestoneCreate::check_input(const Input& input) {
  return parent_id_of(input.parent_id);
}

parser::milestone::MilestoneFile MilestoneCreate::build(const Input& input, const Checked& parent,
                                                        const EntityId& id) {
  // Taken once so that created_at and updated_at hold the same instant.
  const auto now = timestamp::now();
  // The id, name and date go through the constructor. The optional texts below are copied as
  // given, with no check of their content.
  parser::milestone::MilestoneMetadata m(id, input.name, input.date);
  m.description = input.description;
  m.parent_id = parent;
  m.project = input.project;
  m.status = input.status;
  m.created_at = now;
  m.updated_at = now;
  return parser::milestone::MilestoneFile{std::move(m), input.body};
}

}  // namespace vostrel::ops::planning
