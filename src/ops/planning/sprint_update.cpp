/*
 * Supplies the sprint-specific pieces of the shared update flow. These are the input record with
 * its optional fields, the merge of those fields into a parsed sprint file, and the date check of
 * the merged result. UpdateOperation calls apply while loading for both execute and preview, and
 * calls check_before_write only in execute.
 */
#include "ops/planning/sprint_update.h"

#include "ops/field_merge.h"
#include "ops/planning/sprint_create.h"

namespace vostrel::ops::planning {

namespace {

using json::Default;
using json::Kind;
using Input = SprintUpdateInput;

// Wraps a kind as optional, so a missing or null member decodes to an empty std::optional.
Kind opt(Kind kind) { return Kind::optional(std::move(kind)); }

}  // namespace

const json::BoundRecord<Input>& bound_record(std::type_identity<Input>) {
  // Every member except id defaults to null. An input naming only the id therefore decodes, and
  // only updated_at changes in the file.
  static const auto r =
      json::BoundRecord<Input>("SprintUpdateInput")
          .field("id", &Input::id, Kind::string())
          .field("name", &Input::name, opt(Kind::string()), Default(nullptr))
          .field("description", &Input::description, opt(Kind::string()), Default(nullptr))
          .field("clear_description", &Input::clear_description, opt(Kind::boolean()), Default(nullptr))
          .field("start_date", &Input::start_date, opt(Kind::date()), Default(nullptr))
          .field("end_date", &Input::end_date, opt(Kind::date()), Default(nullptr))
          .field("status", &Input::status, opt(Kind::string()), Default(nullptr))
          .field("clear_status", &Input::clear_status, opt(Kind::boolean()), Default(nullptr))
          .field("body", &Input::body, opt(Kind::string()), Default(nullptr));
  return r;
}

void SprintUpdate::apply(File& file, const Input& input, const Checked&) {
  auto& m = file.metadata;
  if (input.name) m.name = *input.name;
  clear_then_set(m.description, input.clear_description, input.description);
  // Each date is replaced on its own. Giving only an end_date earlier than the stored start_date
  // passes here and is refused later by check_before_write.
  if (input.start_date) m.start_date = *input.start_date;
  if (input.end_date) m.end_date = *input.end_date;
  clear_then_set(m.status, input.clear_status, input.status);
  if (input.body) file.body = *input.body;
  // Stamped after all other merges, so even an id-only input changes the file's metadata.
  m.updated_at = timestamp::now();
}

Status SprintUpdate::check_before_write(const File& file) {
  // Runs on the merged metadata, so a single new date is compared with the other date as stored in
  // the file.
  return check_sprint_dates(file.metadata.start_date, file.metadata.end_date);
}

}  // namespace vostrel::ops::planning
