/*
 * Builds the published JSON Schema descriptions of the task types: the status string type, the
 * priority enumeration, and the item, attachment, metadata and file records. Each function builds
 * its description once in a function-local static and returns a reference to it. Later calls and
 * the records that refer to one another therefore share one instance. Records nest through
 * Kind::ref to the other functions' results.
 */
#include "parser/task.h"

namespace vostrel::parser::task {

using json::Default;
using json::Kind;

const json::StringType& task_status_type() {
  // Built on first call; C++ initializes a function-local static once, even with concurrent
  // callers.
  static const json::StringType type(
      "TaskStatus",
      "A task's status, stored as its stable kebab-case slug.\n\n"
      "Statuses are user-customizable per project (see [`crate::project::StatusDef`]),\n"
      "so this is a thin `String` newtype rather than a fixed enum. Two slugs are\n"
      "**pinned anchors** with permanent semantic meaning regardless of their display\n"
      "label: `todo` (the first / not-started status) and `done` (the last / terminal\n"
      "status). Backend \"is it done?\" logic keys on [`TaskStatus::is_done`], so it keeps\n"
      "working no matter how the middle of the workflow is customized.\n\n"
      "Serialised as a bare string, byte-identical to the older kebab-case enum, so\n"
      "stored task files and the desktop front end's messages are unchanged.");
  return type;
}

const json::Enumeration& task_priority_type() {
  // Lists the same four words, in the same order, that priority_from_json accepts.
  static const json::Enumeration type =
      json::Enumeration("TaskPriority").values({"low", "medium", "high", "critical"});
  return type;
}

const json::Record& checklist_item_record() {
  // done carries Default(false), matching checklist_item_from_json, which leaves done false when
  // the member is absent. id and text have no default, since that reader requires both.
  static const json::Record record =
      json::Record("ChecklistItem",
                   "One row in a task's checklist. Stored inline in the task frontmatter so\n"
                   "it travels with the file and round-trips cleanly. Indexer mirrors into\n"
                   "the `task_checklist` table for fast aggregate queries (`N done of M`).")
          .field("id", Kind::uuid())
          .field("text", Kind::string())
          .field("done", Kind::boolean(), Default(false))
          .field("completed_at", Kind::optional(Kind::timestamp()));
  return record;
}

const json::Record& attachment_record() {
  // Six of the seven fields are required by attachment_from_json. Only content_type, wrapped in
  // Kind::optional, may be absent or null.
  static const json::Record record =
      json::Record("Attachment",
                   "One file attached to a task. Bytes live under\n"
                   "`<root>/attachments/<task_id>/<attachment_id>__<filename>`; this struct\n"
                   "is what travels in the task frontmatter so the link is portable with the\n"
                   "project. Added/removed via the `task.attachment.add` / `task.attachment.remove`\n"
                   "ops, never by `task.update`.")
          .field("id", Kind::uuid())
          .field("filename", Kind::string())
          .field("rel_path", Kind::string())
          .field("size_bytes", Kind::u64())
          .field("content_type", Kind::optional(Kind::string()))
          .field("added_by", Kind::string())
          .field("added_at", Kind::timestamp());
  return record;
}

const json::Record& task_metadata_record() {
  // The lambda lets the shared Kind values below be built once and reused across many fields
  // before the record is stored.
  static const json::Record record = [] {
    // parent_id reuses this kind inside Kind::optional, so both id fields refer to the same named
    // EntityId type.
    const Kind entity_id = Kind::ref(id::entity_id_type());
    const Kind text = Kind::optional(Kind::string());
    const Kind date = Kind::optional(Kind::date());
    const Kind time = Kind::optional(Kind::timestamp());
    const Kind texts = Kind::list(Kind::string());
    json::Record r("TaskMetadata",
                   "Typed task frontmatter. Unknown keys collect into [`TaskMetadata::extra`].\n\n"
                   "Field order matches the byte-stable serialisation order in\n"
                   "[`serialize_taskfile`]. New fields slot in at deliberate positions\n"
                   "rather than always at the end so on-disk files stay readable.");
    // Field order mirrors TaskMetadata's members and serialize_taskfile's key order. status and
    // priority refer to the named types above, and the two item lists to the item records.
    r.field("id", entity_id)
        .field("title", Kind::string())
        .field("description", text)
        .field("status", Kind::ref(task_status_type()))
        .field("priority", Kind::ref(task_priority_type()))
        .field("story_points", Kind::optional(Kind::u32()))
        .field("parent_id", Kind::optional(entity_id))
        .field("due", date)
        .field("start_date", date)
        .field("estimated_completion", date)
        .field("completed_at", time)
        .field("order", text)
        .field("tags", texts)
        .field("assignees", texts)
        .field("depends_on", texts)
        .field("checklist", Kind::list(Kind::ref(checklist_item_record())))
        .field("attachments", Kind::list(Kind::ref(attachment_record())))
        .field("project", text)
        .field("sprint", text)
        .field("epic", text)
        .field("created_at", time)
        .field("updated_at", time)
        .field("extra", Kind::object());
    return r;
  }();
  return record;
}

const json::Record& task_file_record() {
  // Only metadata and body are described; TaskFile's line ending has no field here.
  static const json::Record record =
      json::Record("TaskFile", "One task file: typed frontmatter plus opaque body bytes.")
          .field("metadata", Kind::ref(task_metadata_record()))
          .field("body", Kind::string());
  return record;
}

}  // namespace vostrel::parser::task
