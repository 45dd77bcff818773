/*
 * Binds sprint.create's JSON input and output to their structs. It refuses an end date that lies
 * before the start date. It then builds the new sprint file from the input and the identifier the
 * create flow hands to build.
 */
#include "ops/planning/sprint_create.h"

namespace vostrel::ops::planning {

namespace {

using json::Default;
using json::Kind;
using Input = SprintCreateInput;

}  // namespace

const json::BoundRecord<Input>& bound_record(std::type_identity<Input>) {
  // Only description and status (both null) and body (empty text) carry defaults. name and both
  // dates are given none.
  static const auto r =
      json::BoundRecord<Input>("SprintCreateInput")
          .field("name", &Input::name, Kind::string())
          .field("description", &Input::description, Kind::optional(Kind::string()), Default(nullptr))
          .field("start_date", &Input::start_date, Kind::date())
          .field("end_date", &Input::end_date, Kind::date())
          .field("status", &Input::status, Kind::optional(Kind::string()), Default(nullptr))
          .field("body", &Input::body, Kind::string(), Default(""));
  return r;
}

const json::BoundRecord<SprintCreateOutput>& bound_record(std::type_identity<SprintCreateOutput>) {
  static const auto r = json::BoundRecord<SprintCreateOutput>("SprintCreateOutput")
                            .field("id", &SprintCreateOutput::id, Kind::string())
                            .field("path", &SprintCreateOutput::path, Kind::string());
  return r;
}

Status check_sprint_dates(timestamp::Date start, timestamp::Date end) {
  // The strict less-than lets a sprint whose start and end fall on the same day pass, while an end
  // one day before the start fails.
  if (end < start) {
    return fail(VostrelError::internal("sprint end_date must be on or after start_date"));
  }
  return {};
}

Status SprintCreate::check_before_write(const Input& input) {
  return check_sprint_dates(input.start_date, input.end_date);
}

// Checked is std::monostate because check_input has nothing to hand over.
parser::sprint::SprintFile SprintCreate::build(const Input& input, const Checked&,
                                               const parser::id::EntityId& id) {
  // The clock is read once so that created_at and updated_at hold the identical instant.
  const auto now = timestamp::now();
  parser::sprint::SprintMetadata m(id, input.name, input.start_date, input.end_date);
  m.description = input.description;
  m.status = input.status;
  m.created_at = now;
  m.updated_at = now;
  return parser::sprint::SprintFile{std::move(m), input.body};
}

}  // namespace vostrel::ops::planning
