/*
 * Describes the epic, sprint and milestone records for the JSON Schemas. Each accessor builds its
 * record once, in a function-local static, and returns a reference to it; the file records pair a
 * reference to the matching metadata record with a string body. Field lists follow the order the
 * serializers write, and every metadata record ends with an open `extra` object.
 */
#include "parser/epic.h"
#include "parser/milestone.h"
#include "parser/sprint.h"

namespace vostrel::parser {

namespace {

using json::Kind;

// Identifier fields refer to the one named EntityId type instead of repeating a plain string.
Kind entity_id() { return Kind::ref(id::entity_id_type()); }
// Optional text fields and optional timestamp fields share these two builders.
Kind optional_text() { return Kind::optional(Kind::string()); }
Kind optional_time() { return Kind::optional(Kind::timestamp()); }

// The file record of a planning kind: its front matter and its body.
json::Record file_record(std::string name, std::string description, const json::Record& metadata) {
  // Returned by value; each file accessor stores the result in its own static.
  json::Record r(std::move(name), std::move(description));
  r.field("metadata", Kind::ref(metadata)).field("body", Kind::string());
  return r;
}

}  // namespace

const json::Record& epic::epic_metadata_record() {
  // The static is built on the first call (thread-safe under C++ rules for local statics) and
  // reused afterwards.
  static const json::Record record =
      json::Record("EpicMetadata",
                   "Typed epic frontmatter. Unknown keys collect into [`EpicMetadata::extra`].\n\n"
                   "Field order matches [`serialize_epicfile`] emission order — the byte-stable\n"
                   "round-trip contract enforced by tests.")
          .field("id", entity_id())
          .field("name", Kind::string())
          .field("code", optional_text())
          .field("description", optional_text())
          .field("status", optional_text())
          .field("color", optional_text())
          .field("created_at", optional_time())
          .field("updated_at", optional_time())
          .field("extra", Kind::object());
  return record;
}

const json::Record& epic::epic_file_record() {
  // Calling epic_metadata_record here builds the metadata record first if it does not exist yet.
  static const json::Record record = file_record(
      "EpicFile", "One epic file: typed frontmatter plus opaque body bytes.", epic_metadata_record());
  return record;
}

const json::Record& sprint::sprint_metadata_record() {
  static const json::Record record =
      json::Record("SprintMetadata",
                   "Typed sprint frontmatter. Unknown keys collect into [`SprintMetadata::extra`].\n\n"
                   "Field order matches [`serialize_sprintfile`] emission order — the byte-stable\n"
                   "round-trip contract enforced by tests.")
          .field("id", entity_id())
          .field("name", Kind::string())
          .field("description", optional_text())
          .field("start_date", Kind::date())
          .field("end_date", Kind::date())
          .field("status", optional_text())
          .field("created_at", optional_time())
          .field("updated_at", optional_time())
          .field("extra", Kind::object());
  return record;
}

const json::Record& sprint::sprint_file_record() {
  static const json::Record record = file_record(
      "SprintFile", "One sprint file: typed frontmatter plus opaque body bytes.", sprint_metadata_record());
  return record;
}

const json::Record& milestone::milestone_metadata_record() {
  static const json::Record record =
      json::Record("MilestoneMetadata",
                   "Typed milestone frontmatter. Unknown keys collect into [`MilestoneMetadata::extra`].\n\n"
                   "Field order matches [`serialize_milestonefile`] emission order — the byte-stable\n"
                   "round-trip contract enforced by tests.")
          .field("id", entity_id())
          .field("name", Kind::string())
          .field("description", optional_text())
          .field("date", Kind::date(),
                 "The single anchor date for this milestone (vs a sprint's start/end window).")
          .field("parent_id", Kind::optional(entity_id()),
                 "Optional epic/task this milestone hangs under on a Gantt trail.")
          .field("project", optional_text(), "Optional soft project association.")
          .field("status", optional_text())
          .field("created_at", optional_time())
          .field("updated_at", optional_time())
          .field("extra", Kind::object());
  return record;
}

const json::Record& milestone::milestone_file_record() {
  // Same pattern as the epic and sprint file records.
  static const json::Record record =
      file_record("MilestoneFile", "One milestone file: typed frontmatter plus opaque body bytes.",
                  milestone_metadata_record());
  return record;
}

}  // namespace vostrel::parser
