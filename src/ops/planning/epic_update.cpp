/*
 * Binds the update input, where every field but `id` is optional with a null default, and applies
 * a decoded input in place to an epic file the update flow has already loaded. Reading, writing,
 * reindexing and the audit entry happen in that flow, not here.
 */
#include "ops/planning/epic_update.h"

#include "ops/field_merge.h"
#include "timestamp/timestamp.h"

namespace vostrel::ops::planning {

namespace {

using json::Default;
using json::Kind;
using Input = EpicUpdateInput;

// Shorthand so that an absent or null JSON value decodes to an empty optional.
Kind opt(Kind kind) { return Kind::optional(std::move(kind)); }

}  // namespace

const json::BoundRecord<Input>& bound_record(std::type_identity<Input>) {
  static const auto r =
      json::BoundRecord<Input>("EpicUpdateInput")
          .field("id", &Input::id, Kind::string())
          .field("name", &Input::name, opt(Kind::string()), Default(nullptr))
          .field("code", &Input::code, opt(Kind::string()), Default(nullptr))
          .field("clear_code", &Input::clear_code, opt(Kind::boolean()), Default(nullptr))
          .field("description", &Input::description, opt(Kind::string()), Default(nullptr))
          .field("clear_description", &Input::clear_description, opt(Kind::boolean()), Default(nullptr))
          .field("status", &Input::status, opt(Kind::string()), Default(nullptr))
          .field("clear_status", &Input::clear_status, opt(Kind::boolean()), Default(nullptr))
          .field("color", &Input::color, opt(Kind::string()), Default(nullptr))
          .field("clear_color", &Input::clear_color, opt(Kind::boolean()), Default(nullptr))
          .field("body", &Input::body, opt(Kind::string()), Default(nullptr));
  return r;
}

void EpicUpdate::apply(File& file, const Input& input, const Checked&) {
  auto& m = file.metadata;
  // The name has no clear flag, so it can only be replaced, never removed.
  if (input.name) m.name = *input.name;
  clear_then_set(m.code, input.clear_code, input.code);
  clear_then_set(m.description, input.clear_description, input.description);
  clear_then_set(m.status, input.clear_status, input.status);
  clear_then_set(m.color, input.clear_color, input.color);
  // A given body replaces the whole text; there is no append or partial edit.
  if (input.body) file.body = *input.body;
  // The stamp is set even when no field was given, so an update with only `id` still rewrites the
  // file with a new `updated_at`.
  m.updated_at = timestamp::now();
}

}  // namespace vostrel::ops::planning
