/*
 * Binds the epic create input and output records and builds the new epic file from a decoded
 * input. Every optional member defaults to null and body defaults to empty text. So {"name":
 * "Billing"} alone decodes, giving an epic with an empty body and no code, description, status or
 * color.
 */
#include "ops/planning/epic_create.h"

#include "timestamp/timestamp.h"

namespace vostrel::ops::planning {

namespace {

using json::Default;
using json::Kind;
using Input = EpicCreateInput;

}  // namespace

// Each field's Kind drives both decoding and the schema that input_schema publishes.
const json::BoundRecord<Input>& bound_record(std::type_identity<Input>) {
  static const auto r =
      json::BoundRecord<Input>("EpicCreateInput")
          .field("name", &Input::name, Kind::string())
          .field("code", &Input::code, Kind::optional(Kind::string()), Default(nullptr))
          .field("description", &Input::description, Kind::optional(Kind::string()), Default(nullptr))
          .field("status", &Input::status, Kind::optional(Kind::string()), Default(nullptr))
          .field("color", &Input::color, Kind::optional(Kind::string()), Default(nullptr))
          .field("body", &Input::body, Kind::string(), Default(""));
  return r;
}

const json::BoundRecord<EpicCreateOutput>& bound_record(std::type_identity<EpicCreateOutput>) {
  static const auto r = json::BoundRecord<EpicCreateOutput>("EpicCreateOutput")
                            .field("id", &EpicCreateOutput::id, Kind::string())
                            .field("path", &EpicCreateOutput::path, Kind::string());
  return r;
}

// The Checked value is not used here: nothing from check_input feeds into an epic's file.
parser::epic::EpicFile EpicCreate::build(const Input& input, const Checked&, const parser::id::EntityId& id) {
  // A single now() read sets both created_at and updated_at, so a new epic's two timestamps are
  // equal.
  const auto now = timestamp::now();
  parser::epic::EpicMetadata m(id, input.name);
  m.code = input.code;
  m.description = input.description;
  m.status = input.status;
  m.color = input.color;
  m.created_at = now;
  m.updated_at = now;
  // The body is stored exactly as given in the input.
  return parser::epic::EpicFile{std::move(m), input.body};
}

}  // namespace vostrel::ops::planning
